#!/usr/bin/env bash
# Runs every fuzz target for far longer than the test script does (default one hour each, all at
# once), growing a corpus in build-fuzz/corpus that the next run starts from. Run it by hand
# after changing a parser, an encoder or the order; it prints the executions per second.
#
# Usage: bench/fuzz-long.sh [SECONDS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RARAVOZ_FUZZ_CORPUS=$root/build-fuzz/corpus exec "$root/scripts/test-fuzz" "${1:-3600}"
