# Sourced by tests/balik.sh and tests/debian.sh: how a check fails, and the packaged program run
# through the worked example.

zlyhanie() {
    echo "FAILED: $*" >&2
    exit 1
}

# The packaged program must give the same report as the one the tests were built against.
# Usage: CESTOVKA_EXE=... [CESTOVKA_LAUNCHER=...] vyskusaj E2E_BINARY
vyskusaj() {
    local vysledok
    vysledok=$("$@" --gtest_brief=1 --gtest_filter='Odpovede/Dialog.*/WorkedExample')
    # A filter that matches nothing would pass as well; insist that the one case ran.
    grep -q '^\[  PASSED  \] 1 test\.$' <<< "$vysledok" || zlyhanie "the worked example did not run: $vysledok"
}
