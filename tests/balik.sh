#!/usr/bin/env bash
# Checks the releases as a distribution, or a careful user, takes them: the manual page,
# `cmake --install`, the .deb for x86-64 and for 64-bit ARM (lintian, hardening, contents), the
# .tar.gz of each and the Windows .zip (contents, resources, flags); that the program from each
# package gives the worked example's report; and that a second copy of the sources in another
# folder packs them to the same bytes.
# Nothing is installed on this machine.
# Usage: tests/balik.sh [BUILD_DIR [WINDOWS_BUILD_DIR [ARM64_BUILD_DIR]]]
#   (default build/ci build/windows build/arm64)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/ci}")
windows=$(realpath "${2:-build/windows}")
arm64=$(realpath "${3:-build/arm64}")
e2e="$build/tests/cestovka_e2e"
# Every time stamp in the packages comes from the last commit.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

docasny=$(mktemp -d)
trap 'rm -rf "$docasny"' EXIT

zlyhanie() {
    echo "FAILED: $*" >&2
    exit 1
}

# The packaged program must give the same report as the one the tests were built against.
vyskusaj() {
    local vysledok
    vysledok=$("$@" --gtest_brief=1 --gtest_filter='Odpovede/Dialog.*/WorkedExample')
    echo "$vysledok"
    # A filter that matches nothing would pass as well; insist that the one case ran.
    grep -q '^\[  PASSED  \] 1 test\.$' <<< "$vysledok" || zlyhanie "the worked example did not run"
}

ma_subory() {
    local koren=$1 subor
    shift
    for subor in "$@"; do
        test -f "$koren/$subor" || zlyhanie "no $subor in $koren"
    done
}
linux_subory=(bin/cestovka share/man/man1/cestovka.1.gz share/doc/cestovka/copyright
    share/doc/cestovka/changelog.gz)

echo "-- manual page"
test -z "$(groff -man -ww -z doc/cestovka.1 2>&1)" || zlyhanie "groff: $(groff -man -ww -z doc/cestovka.1 2>&1)"
mandoc -T lint -W warning doc/cestovka.1 || zlyhanie "mandoc finds fault with the manual page"

echo "-- cmake --install"
cmake --install "$build" --prefix "$docasny/prefix" > /dev/null
ma_subory "$docasny/prefix" "${linux_subory[@]}" share/doc/cestovka/README.md share/doc/cestovka/LICENSE
CESTOVKA_EXE="$docasny/prefix/bin/cestovka" vyskusaj "$e2e"

echo "-- packages"
(cd "$build" && cpack > /dev/null)
(cd "$arm64" && cpack > /dev/null)
(cd "$windows" && cpack > /dev/null)
zip=$(ls "$windows"/cestovka-*-win64.zip)

# The .deb and the .tar.gz of one Linux build: contents, lintian, hardening, and the program
# from each giving the report (run by the launcher given after the architecture, if any).
skontroluj_linux() {
    local build=$1 arch=$2 deb tgz koren dynamicke hlavicky prikaz priznak
    shift 2
    deb=$(ls "$build"/cestovka_*_"$arch".deb)
    tgz=$(ls "$build"/cestovka-*-Linux-*.tar.gz)
    baliky+=("$deb" "$tgz")

    echo "-- the .deb: $(basename "$deb")"
    rm -rf "$docasny/deb"
    dpkg-deb -x "$deb" "$docasny/deb"
    ma_subory "$docasny/deb/usr" "${linux_subory[@]}"
    test -z "$(dpkg-deb -c "$deb" | grep -E 'LICENSE|README')" || zlyhanie "the .deb holds a second licence or a README"
    test "$(dpkg-deb -f "$deb" Architecture)" = "$arch" || zlyhanie "the .deb is not for $arch"
    dpkg-deb -f "$deb" Depends | grep -Eq '^libc6 \(>= 2\.[0-9]+\)$' || zlyhanie "Depends is not the C library's"
    echo "Architecture: $arch, Depends: $(dpkg-deb -f "$deb" Depends)"
    for gz in "$docasny"/deb/usr/share/man/man1/cestovka.1.gz "$docasny"/deb/usr/share/doc/cestovka/changelog.gz; do
        # gzip -n leaves the name out of the header and the time at zero.
        test "$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' ')" = 0000000000 || zlyhanie "$gz carries a name or a time"
    done
    CESTOVKA_EXE="$docasny/deb/usr/bin/cestovka" CESTOVKA_LAUNCHER="$*" vyskusaj "$e2e"

    echo "-- lintian"
    lintian --pedantic -I "$deb" 2> /dev/null | tee "$docasny/lintian" || true
    ! grep -E '^[EWIPX]: ' "$docasny/lintian" | grep -Evq "$dovolene" || zlyhanie "lintian finds fault with the package"

    echo "-- hardening of the packaged binary"
    hlavicky=$(readelf -hlW "$docasny/deb/usr/bin/cestovka")
    dynamicke=$(readelf -dW --dyn-syms "$docasny/deb/usr/bin/cestovka")
    grep -q 'Type: *DYN' <<< "$hlavicky" || zlyhanie "not a position-independent executable"
    grep -q 'GNU_RELRO' <<< "$hlavicky" || zlyhanie "no RELRO"
    grep -q 'FLAGS.*BIND_NOW' <<< "$dynamicke" || zlyhanie "RELRO is not full (no BIND_NOW)"
    grep -Eq 'GNU_STACK( +[^ ]+){5} +RW ' <<< "$hlavicky" || zlyhanie "the stack is executable"
    grep -q 'NEEDED.*\[libc\.so\.6\]' <<< "$dynamicke" || zlyhanie "the C library is not shared"
    grep -q '__stack_chk_fail' <<< "$dynamicke" || zlyhanie "no stack protector"
    prikaz=$(python3 -c 'import json, sys
print(next(e["command"] for e in json.load(open(sys.argv[1])) if e["file"].endswith("src/main.cpp")))' \
        "$build/compile_commands.json")
    for priznak in -fPIE -fstack-protector-strong -fstack-clash-protection -D_FORTIFY_SOURCE=2; do
        grep -qe "$priznak" <<< "$prikaz" || zlyhanie "main.cpp is compiled without $priznak"
    done
    echo "PIE, full RELRO, no executable stack, shared libc, stack protector, FORTIFY"

    echo "-- the .tar.gz: $(basename "$tgz")"
    rm -rf "$docasny/tgz"
    mkdir "$docasny/tgz"
    tar -xzf "$tgz" -C "$docasny/tgz"
    koren="$docasny/tgz/$(basename "$tgz" .tar.gz)"
    ma_subory "$koren" "${linux_subory[@]}" share/doc/cestovka/README.md share/doc/cestovka/LICENSE
    CESTOVKA_EXE="$koren/bin/cestovka" CESTOVKA_LAUNCHER="$*" vyskusaj "$e2e"
}

# The placeholder maintainer's address is the one thing lintian may still find fault with.
dovolene='^$'
if grep -q '^CESTOVKA_MAINTAINER:STRING=.*@localhost>$' "$build/CMakeCache.txt"; then
    dovolene='^E: cestovka: bogus-mail-host(-in-debian-changelog)? '
fi
baliky=()
skontroluj_linux "$build" amd64
skontroluj_linux "$arm64" arm64 qemu-aarch64 -L /usr/aarch64-linux-gnu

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

echo "-- reproducible: the same sources in another folder pack to the same bytes"
kopia="$docasny/kopia/cestovka"
mkdir -p "$kopia"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$kopia"
(
    cd "$kopia"
    cmake --preset ci -DBUILD_TESTING=OFF > /dev/null && cmake --build --preset ci > /dev/null
    for preset in windows arm64; do
        cmake --preset $preset > /dev/null && cmake --build --preset $preset > /dev/null
    done
    for priecinok in build/ci build/windows build/arm64; do
        (cd $priecinok && cpack > /dev/null)
    done
)
for balik in "${baliky[@]}" "$zip"; do
    druhy="$kopia/build/$(basename "$(dirname "$balik")")/$(basename "$balik")"
    sha256sum "$balik" "$druhy"
    cmp "$balik" "$druhy" || zlyhanie "$(basename "$balik") differs between the two folders"
done
echo "packages are lintian-clean, hardened, reproducible, and the program from each gives the report"
