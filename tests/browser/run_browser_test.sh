#!/bin/sh
# Runs the browser test with the node found at test time. Without node the test is skipped
# (exit 77), except under CI, where a missing browser toolchain is a failure.
if command -v node >/dev/null 2>&1; then
    exec node "$(dirname "$0")/page_in_browser.mjs" "$@"
fi
case "${CI:-}" in
    "" | 0 | false | FALSE | False)
        echo "SKIP: node is not installed" >&2
        exit 77
        ;;
esac
echo "FAIL: node is not installed (a missing browser is a failure under CI)" >&2
exit 1
