#!/usr/bin/env bash
# Checks the releases as a careful user takes them: the manual page, `cmake --install`, the static
# tarball for each processor (no C library needed to run it), the Windows .zip (contents,
# resources, flags), the hardening of every Linux build, read back from its compile commands and
# from the binary; that the program from each package gives the worked example's report; and that
# a second copy of the sources in another folder packs them to the same bytes. The .debs are
# tests/debian.sh's. Nothing is installed on this machine. Each build is that of its preset, in
# build/PRESET.
# Usage: tests/balik.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/overenie.sh
koren_zdrojov=$PWD
e2e="$koren_zdrojov/build/ci/tests/cestovka_e2e"
# Every time stamp in the packages comes from the last commit.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

docasny=$(mktemp -d)
trap 'rm -rf "$docasny"' EXIT

# What an install or a tarball holds, and nothing more: no Debian changelog or copyright file,
# which are the Debian package's alone.
ma_subory() {
    local koren=$1 subory
    subory=$(cd "$koren" && find . -type f | sort | tr '\n' ' ')
    test "$subory" = "./bin/cestovka ./share/doc/cestovka/LICENSE ./share/doc/cestovka/README.md ./share/man/man1/cestovka.1.gz " ||
        zlyhanie "$koren holds $subory"
}

echo "-- manual page"
stranka=build/ci/cestovka.1
test -z "$(groff -man -ww -z "$stranka" 2>&1)" || zlyhanie "groff: $(groff -man -ww -z "$stranka" 2>&1)"
mandoc -T lint -W warning "$stranka" || zlyhanie "mandoc finds fault with the manual page"
grep -q "^\.TH .*\"cestovka $(build/ci/cestovka --version | cut -d' ' -f2)\"" "$stranka" ||
    zlyhanie "the manual page and the program give different versions"

echo "-- cmake --install"
cmake --install build/ci --prefix "$docasny/prefix" > /dev/null
ma_subory "$docasny/prefix"
CESTOVKA_EXE="$docasny/prefix/bin/cestovka" vyskusaj "$e2e"

echo "-- the README's build-and-run and from-source commands, as they stand, in a fresh clone"
# The first block of the README builds and runs the program; the one under "From source" installs
# it, here beneath DESTDIR so that nothing lands on this machine.
git clone -q "$koren_zdrojov" "$docasny/zdroj/cestovka"
spusti_a_zostav=$(awk '/^```sh$/ { getline; print; exit }' README.md)
zo_zdrojov=$(awk '/From source/ { najdene = 1 } najdene && /cmake --install/ { sub(/^ +/, ""); print; exit }' README.md)
[[ $spusti_a_zostav == *"./build/program/cestovka" && $zo_zdrojov == *"cmake --install"* ]] ||
    zlyhanie "the README's build-and-run or from-source command is not where it was"
(cd "$docasny/zdroj/cestovka" && printf 'Chorvatsko\n7\nBratislava\nSplit\n' | bash -ec "$spusti_a_zostav" > "$docasny/zostava") ||
    zlyhanie "the README's build-and-run command failed"
grep -q '^odkial Bratislava kam : Split$' "$docasny/zostava" || zlyhanie "the program built as the README says gave no report"
(cd "$docasny/zdroj/cestovka" && DESTDIR="$docasny/zdroj/koren" bash -ec "$zo_zdrojov" > /dev/null) ||
    zlyhanie "the README's from-source command failed"
ma_subory "$docasny/zdroj/koren/usr/local"
CESTOVKA_EXE="$docasny/zdroj/koren/usr/local/bin/cestovka" vyskusaj "$e2e"

echo "-- packages"
for preset in portable portable-arm64 windows; do
    (cd "build/$preset" && cpack > /dev/null)
done

# The OpenSSF guide's options, as the compiler and the linker were given them, and as the
# binary (the build's own, with its symbols) shows them.
skontroluj_ochranu() {
    local build=$1 procesor=$2 prikaz spojenie hlavicky dynamicke priznak vstup_main prva vlastnosti
    prikaz=$(python3 -c 'import json, sys
print(next(e["command"] for e in json.load(open(sys.argv[1])) if e["file"].endswith("src/main.cpp")))' \
        "$build/compile_commands.json")
    spojenie=$(ninja -C "$build" -t commands cestovka | tail -n 1)
    local prepinace=(-fPIE -fstack-protector-strong -fstack-clash-protection -ftrivial-auto-var-init=zero
        -fno-delete-null-pointer-checks -fno-strict-overflow -fno-strict-aliasing -Werror=format-security
        -D_FORTIFY_SOURCE=3 -D_GLIBCXX_ASSERTIONS)
    if [ "$procesor" = x86_64 ]; then
        prepinace+=(-fcf-protection=full)
        vstup_main=endbr64
    else
        prepinace+=(-mbranch-protection=standard)
        vstup_main='paciasp|bti'
    fi
    for priznak in "${prepinace[@]}"; do
        grep -qe " $priznak " <<< "$prikaz " || zlyhanie "$build: main.cpp is compiled without $priznak"
    done
    for priznak in -z,relro -z,now -z,noexecstack --as-needed --no-copy-dt-needed-entries; do
        grep -qe "-Wl,$priznak\b" <<< "$spojenie" || zlyhanie "$build: linked without $priznak"
    done
    hlavicky=$(readelf -hlW "$build/cestovka")
    dynamicke=$(readelf -dW --dyn-syms "$build/cestovka")
    grep -q 'Type: *DYN' <<< "$hlavicky" || zlyhanie "$build: not a position-independent executable"
    grep -q 'GNU_RELRO' <<< "$hlavicky" || zlyhanie "$build: no RELRO"
    grep -q 'FLAGS.*BIND_NOW' <<< "$dynamicke" || zlyhanie "$build: RELRO is not full (no BIND_NOW)"
    grep -Eq 'GNU_STACK( +[^ ]+){5} +RW ' <<< "$hlavicky" || zlyhanie "$build: the stack is executable"
    prva=$("$procesor-linux-gnu-objdump" -d --no-show-raw-insn --disassemble=main "$build/cestovka" |
        grep -A1 '<main>:' | tail -n 1 | awk '{print $2}')
    grep -Eqx "$vstup_main" <<< "$prva" || zlyhanie "$build: main begins with $prva, not a landing pad ($vstup_main)"
    # The README says that control-flow protection is compiled in but not enforced, since Debian
    # 12's start files carry no CET or BTI property: a toolchain that marks the binary must change it.
    vlastnosti=$(readelf -nW "$build/cestovka" | grep -E 'feature:' || true)
    ! grep -Eq 'IBT|SHSTK|BTI' <<< "$vlastnosti" ||
        zlyhanie "$build: marked for enforced control-flow protection ($vlastnosti); the README says it is not"
    echo "$build: the guide's options compiled and linked in; PIE, full RELRO, no executable stack, $prva at main, no CET or BTI property"
}

# The tarball of one static build: contents, no loader and no shared library, and the program
# from it giving the report where no C library exists (run by the launcher given, if any).
skontroluj_tgz() {
    local build=$1 procesor=$2 tgz koren program jadro
    shift 2
    tgz=$(ls "$build"/cestovka-*-Linux-"$procesor".tar.gz)
    baliky+=("$tgz")
    echo "-- the .tar.gz: $(basename "$tgz")"
    rm -rf "$docasny/tgz"
    mkdir "$docasny/tgz"
    tar -xzf "$tgz" -C "$docasny/tgz"
    koren="$docasny/tgz/$(basename "$tgz" .tar.gz)"
    ma_subory "$koren"
    program="$koren/bin/cestovka"
    ! readelf -lW "$program" | grep -q INTERP || zlyhanie "$(basename "$tgz") needs a loader"
    ! readelf -dW "$program" | grep -q NEEDED || zlyhanie "$(basename "$tgz") needs a shared library"
    readelf -hW "$program" | grep -q 'Type: *DYN' || zlyhanie "$(basename "$tgz") is not position-independent"
    # The kernel floor that the README states for this tarball is the one in its ABI tag note.
    jadro=$(readelf -nW "$program" | sed -n 's/.*OS: Linux, ABI: \([0-9.]*\).*/\1/p')
    grep -F "| \`$(basename "$tgz")\` |" README.md | grep -qF "| $jadro |" ||
        zlyhanie "$(basename "$tgz") needs kernel $jadro, which the README does not say"
    echo "static, position-independent, no loader, kernel $jadro or newer as the README says"
    CESTOVKA_EXE="$program" CESTOVKA_LAUNCHER="$*" vyskusaj "$e2e"
}

baliky=()
echo "-- hardening"
skontroluj_ochranu build/ci x86_64
skontroluj_ochranu build/arm64 aarch64
skontroluj_ochranu build/portable x86_64
skontroluj_ochranu build/portable-arm64 aarch64
skontroluj_tgz build/portable x86_64
# An empty root: the program and nothing else, not even a C library or a loader.
mkdir "$docasny/prazdny_koren"
cp "$docasny/tgz/cestovka-"*/bin/cestovka "$docasny/prazdny_koren/"
chroot_prikaz="chroot $docasny/prazdny_koren"
[ "$(id -u)" = 0 ] || chroot_prikaz="unshare --map-root-user $chroot_prikaz"
echo "in an empty root:"
CESTOVKA_EXE=/cestovka CESTOVKA_LAUNCHER="$chroot_prikaz" vyskusaj "$e2e"
# qemu-user with no sysroot: a program that needed anything of ARM's C library would not start.
skontroluj_tgz build/portable-arm64 aarch64 qemu-aarch64

zip=$(ls build/windows/cestovka-*-win64.zip)
echo "-- the Windows .zip: $(basename "$zip")"
obsah=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
priecinok=$(basename "$zip" .zip)
test "$obsah" = "$priecinok/LICENSE $priecinok/README.md $priecinok/cestovka.exe " ||
    zlyhanie "the .zip holds: $obsah"
unzip -q "$zip" -d "$docasny/zip"
exe="$docasny/zip/$priecinok/cestovka.exe"
hlavicka=$(x86_64-w64-mingw32-objdump -p "$exe")
for priznak in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -q "^[[:space:]]*$priznak\$" <<< "$hlavicka" || zlyhanie "cestovka.exe lacks $priznak"
done
test -z "$(x86_64-w64-mingw32-objdump -h "$exe" | grep -E '\.debug|\.stab')" || zlyhanie "cestovka.exe is not stripped"
python3 - "$exe" << 'PY' || zlyhanie "cestovka.exe lacks its version or its manifest"
import sys
exe = open(sys.argv[1], "rb").read()
def hodnota(kluc):
    # A version string: its UTF-16 key, padding, then its value.
    i = exe.find(kluc.encode("utf-16-le"))
    return exe[i:i + 200].decode("utf-16-le", "replace").split("\0")[1:4] if i >= 0 else []
for kluc in ("FileVersion", "ProductVersion", "ProductName", "FileDescription"):
    assert any(h.strip() for h in hodnota(kluc)), kluc
for text in (b'level="asInvoker"', b"<supportedOS"):
    assert text in exe, text
assert b"activeCodePage" not in exe, "the manifest sets a code page"
print("version:", " / ".join(next(h for h in hodnota(k) if h) for k in ("ProductName", "ProductVersion")))
PY
tests/wine.sh "$e2e" "$exe" --gtest_brief=1 --gtest_filter='Odpovede/Dialog.*/WorkedExample' | tee "$docasny/wine"
grep -q '^\[  PASSED  \] 1 test\.$' "$docasny/wine" || zlyhanie "the exe from the .zip did not run under Wine"

echo "-- the packager's steps as HACKING.md gives them, in two clones: the same bytes"
# The block that begins with SOURCE_DATE_EPOCH, run as it stands.
awk '/^export SOURCE_DATE_EPOCH/,/^```$/' HACKING.md | grep -v '^```' > "$docasny/vydanie.sh"
grep -q 'cpack' "$docasny/vydanie.sh" || zlyhanie "HACKING.md's release steps are not where they were"
for kopia in kopia1 kopia2; do
    git clone -q "$koren_zdrojov" "$docasny/$kopia/cestovka"
    (cd "$docasny/$kopia/cestovka" && unset SOURCE_DATE_EPOCH && bash -e "$docasny/vydanie.sh" > /dev/null)
done
for balik in "${baliky[@]}" "$zip"; do
    relativne="build/$(basename "$(dirname "$balik")")/$(basename "$balik")"
    sha256sum "$docasny/kopia1/cestovka/$relativne" "$docasny/kopia2/cestovka/$relativne"
    cmp "$docasny/kopia1/cestovka/$relativne" "$docasny/kopia2/cestovka/$relativne" ||
        zlyhanie "$(basename "$balik") differs between the two folders"
done
echo "packages are hardened, reproducible, and the program from each gives the report"
