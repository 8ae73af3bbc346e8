#!/bin/sh
# Runs a browser test (the script named first, in this folder) with the node found at test time. Without node the test is skipped
# (exit 77), except under CI, where a missing browser toolchain is a failure.
if command -v node >/dev/null 2>&1; then
    script=$1
    shift
    exec node "$(dirname "$0")/$script" "$@"
fi
case "${CI:-}" in
    "" | 0 | false | FALSE | False)
        echo "SKIP: node is not installed" >&2
        exit 77
        ;;
esac
echo "FAIL: node is not installed (a missing browser is a failure under CI)" >&2
exit 1
