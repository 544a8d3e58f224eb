#!/usr/bin/env bash
# Puts the Windows build through the same end-to-end dialogue as the native one, under Wine,
# in a Wine prefix of its own that is thrown away afterwards.
# Usage: tests/wine.sh E2E_TEST_BINARY WINDOWS_EXE [GTEST_ARGS ...]
set -euo pipefail
e2e=$(realpath "$1")
exe=$(realpath "$2")
shift 2

docasny=$(mktemp -d)
export WINEPREFIX="$docasny/wine" WINEDEBUG=-all
trap 'wineserver -k > /dev/null 2>&1 || true; rm -rf "$docasny"' EXIT

# One server for the whole run: a server that wine starts on demand would inherit the test's
# output pipes and hold them open for seconds after each run.
mkdir "$WINEPREFIX"
wineserver --persistent < /dev/null > /dev/null 2>&1
# The first start makes the prefix and talks about it on standard error; keep that out of the tests.
wine wineboot --init < /dev/null > /dev/null 2>&1

CESTOVKA_EXE="$exe" CESTOVKA_LAUNCHER=wine CESTOVKA_PLATFORM=windows "$e2e" "$@"
