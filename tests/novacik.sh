#!/usr/bin/env bash
# The README's two commands as a newcomer runs them: in a fresh minimal root of a Debian release
# (Debian 13 unless another is named), with nothing in it but what the README's own install lines
# put there, on a copy of the commit. Nothing is installed on this machine; it must be root.
# Usage: tests/novacik.sh [RELEASE]
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/overenie.sh
vydanie=${1:-trixie}

docasny=$(mktemp -d)
trap 'rm -rf "$docasny"' EXIT

# Each command the README shows for a fresh machine, found by how it begins.
prikaz_z_readme() {
    local prikaz
    prikaz=$(grep -E "^$1" README.md) || zlyhanie "the README shows no line that begins with $1"
    test "$(wc -l <<< "$prikaz")" = 1 || zlyhanie "the README shows more than one line that begins with $1"
    echo "$prikaz"
}
instalacia_programu=$(prikaz_z_readme 'apt-get update && apt-get install -y cmake make g\+\+$')
instalacia_testov=$(prikaz_z_readme 'apt-get update && apt-get install -y cmake make g\+\+ ')
beh=$(prikaz_z_readme 'cmake --preset program && ')
testy=$(prikaz_z_readme 'cmake --workflow --preset ci$')

# The table of what each test package is for names the same packages as the install line.
for balik in $(awk -F'`' '/^\| `[a-z0-9+.-]+` \|/ { print $2 }' README.md); do
    [[ " $instalacia_testov " == *" $balik "* ]] || zlyhanie "the README's table names $balik, its install line does not"
done

echo "-- a fresh minimal Debian $vydanie"
koren="$docasny/koren"
zaloz_koren "$vydanie" "$koren" "$docasny/mmdebstrap.log" --variant=minbase
mkdir -p "$koren/src/cestovka"
git archive HEAD | tar -x -C "$koren/src/cestovka"

echo "-- $instalacia_programu"
zaznamenaj "$docasny/instalacia-programu.log" v_koreni sh -ec "$instalacia_programu"
echo "-- $beh, with the worked example's replies"
printf 'Chorvatsko\n7\nBratislava\nSplit\n' > "$koren/src/odpovede"
zaznamenaj "$docasny/beh.log" v_koreni sh -ec "cd /src/cestovka && { $beh; } < ../odpovede"
for riadok in 'destinacia Chorvatsko nakolko dni: 7' 'odkial Bratislava kam : Split' 'cena spolu'; do
    grep -qF "$riadok" "$docasny/beh.log" || zlyhanie "the program built by the README's command did not give '$riadok'"
done

echo "-- $instalacia_testov"
zaznamenaj "$docasny/instalacia-testov.log" v_koreni sh -ec "$instalacia_testov"
echo "-- $testy"
zaznamenaj "$docasny/testy.log" v_koreni sh -ec "cd /src/cestovka && $testy"
grep -a '^100% tests passed, 0 tests failed' "$docasny/testy.log" || zlyhanie "the README's test command ran no tests"
korenove_riadky_bezali "$docasny/testy.log"
echo "the README's two commands work in a fresh Debian $vydanie with the packages it names"
