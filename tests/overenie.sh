# Sourced by tests/balik.sh, tests/debian.sh and tests/novacik.sh: how a check fails, the packaged
# program run through the worked example, and the Debian roots made for a run.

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

# Keeps a long log out of sight unless the step fails.
zaznamenaj() {
    local zaznam=$1
    shift
    if ! "$@" > "$zaznam" 2>&1; then
        tail -n 60 "$zaznam"
        zlyhanie "$* (the whole log: $zaznam)"
    fi
}

# A fresh root of a Debian release, from Debian's packages: mmdebstrap with its arguments after the
# release. The Release files of unstable and testing may be older than their Valid-Until while
# the archive catches up; that is no fault of the root's. A root that cannot be made is the distribution's state on the
# day, not the project's, and the failure says so.
# Usage: zaloz_koren RELEASE TARGET LOG [MMDEBSTRAP_OPTION ...]
zaloz_koren() {
    local vydanie=$1 ciel=$2 zaznam=$3
    shift 3
    local volby=("$@")
    case $vydanie in
    sid | unstable | forky | testing) volby+=(--aptopt='Acquire::Check-Valid-Until "false"') ;;
    esac
    if ! mmdebstrap "${volby[@]}" "$vydanie" "$ciel" > "$zaznam" 2>&1; then
        tail -n 30 "$zaznam"
        zlyhanie "Debian $vydanie could not be installed from its archive today: the distribution's state, not the project's (the whole log: $zaznam)"
    fi
}

# Runs a command in the root $koren, with a /proc and pseudo-terminals of its own that go away
# with it: the tests need both. The root is a mount point there, as a container's is, so that
# the tests can make mount and PID namespaces of their own inside it: a namespace's first step
# makes the mounts under its / private, which a / that is no mount point refuses.
v_koreni() {
    unshare --mount --pid --fork --mount-proc="$koren/proc" sh -c '
        koren=$1
        shift
        mount --rbind "$koren" "$koren"
        mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$koren/dev/pts"
        exec chroot "$koren" "$@"' sh "$koren" "$@"
}

# The rows that take root (PID namespaces, a container's terminals) ran in the root and passed,
# none of them skipped: the root is made for them. The log's lines are taken whole first: a grep
# that quits at its first match would cut off the one writing to it, which pipefail then takes for
# a failure, and a build log may hold bytes that grep would otherwise take for a binary file's.
# Usage: korenove_riadky_bezali CTEST_LOG
korenove_riadky_bezali() {
    local vzor='TerminalPidNamespace|AContainersShellOnATerminalNumberedAsOurs' riadky
    riadky=$(grep -aE "$vzor" "$1" | grep -aE 'Passed|Skipped|Failed|Not Run' || true)
    if grep -q 'Skipped' <<< "$riadky"; then
        echo "$riadky"
        zlyhanie "rows that take root were skipped in the root (the whole log: $1)"
    fi
    grep -q 'Passed' <<< "$riadky" ||
        zlyhanie "no row that takes root ran in the root; the log's lines of them: $(grep -acE "$vzor" "$1") (the whole log: $1)"
}
