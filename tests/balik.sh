#!/usr/bin/env bash
# Checks what users install: `cmake --install`, the Debian package and the .tar.gz, each holding
# the program and its manual page, and the packaged program giving the worked example's report.
# Nothing is installed on this machine. Usage: tests/balik.sh [BUILD_DIR]   (default build/ci)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/ci}")
e2e="$build/tests/cestovka_e2e"

docasny=$(mktemp -d)
trap 'rm -rf "$docasny"' EXIT

# The packaged program must give the same report as the one the tests were built against.
vyskusaj() {
    local vysledok
    vysledok=$(CESTOVKA_EXE="$1" "$e2e" --gtest_brief=1 --gtest_filter='Odpovede/Dialog.*/WorkedExample')
    echo "$vysledok"
    # A filter that matches nothing would pass as well; insist that the one case ran.
    grep -q '^\[  PASSED  \] 1 test\.$' <<< "$vysledok"
}

ma_subory() {
    local koren=$1 predpona=$2
    test -x "$koren/$predpona/bin/cestovka" || { echo "no $predpona/bin/cestovka in $koren"; return 1; }
    test -f "$koren/$predpona/share/man/man1/cestovka.1" || { echo "no manual page in $koren"; return 1; }
}

echo "-- manual page"
test -z "$(groff -man -ww -z doc/cestovka.1 2>&1)" || { groff -man -ww -z doc/cestovka.1; exit 1; }

echo "-- cmake --install"
cmake --install "$build" --prefix "$docasny/prefix" > /dev/null
ma_subory "$docasny/prefix" .
vyskusaj "$docasny/prefix/bin/cestovka"

echo "-- packages"
(cd "$build" && cpack > /dev/null)
deb=$(ls "$build"/cestovka_*.deb)
tgz=$(ls "$build"/cestovka-*.tar.gz)

dpkg-deb -x "$deb" "$docasny/deb"
ma_subory "$docasny/deb" usr
vyskusaj "$docasny/deb/usr/bin/cestovka"

mkdir "$docasny/tgz"
tar -xzf "$tgz" -C "$docasny/tgz"
ma_subory "$docasny/tgz" "$(basename "$tgz" .tar.gz)"
vyskusaj "$docasny/tgz/$(basename "$tgz" .tar.gz)/bin/cestovka"
echo "packages hold the program and its manual page, and the program gives the report"
