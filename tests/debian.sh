#!/usr/bin/env bash
# The .debs as Debian makes them, from the source package in debian/, in a clean root of a Debian
# release made for this run. On every release: HACKING.md's Debian steps as they stand, the tests
# run by the build, the distribution's flags kept, and that release's own lintian --pedantic on
# what it built. On bookworm, the release the .debs are made on, also the 64-bit ARM cross build,
# the contents, Depends and hardening of each .deb, the program from each giving the worked
# example, autopkgtest and piuparts in fresh Debian 12s, and reprotest building the source package
# again under another path, umask, time zone, locale and more, which must give the same bytes.
# Nothing is installed on this machine; it must be root, to make the roots, and root is given
# subordinate ids, if it has none, for autopkgtest's testbed.
# Usage: tests/debian.sh [bookworm | trixie | sid]
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/overenie.sh
e2e="$PWD/build/ci/tests/cestovka_e2e"
vydanie=${1:-bookworm}
# The oldest release that the README promises the .debs for: built there, their Depends hold on
# every later one.
vydavame=bookworm

docasny=$(mktemp -d)
trap 'rm -rf "$docasny"' EXIT

echo "-- the same version in debian/changelog and in CMakeLists.txt"
verzia=$(dpkg-parsechangelog -S Version)
grep -q "^    VERSION ${verzia%-*}\$" CMakeLists.txt || zlyhanie "debian/changelog's $verzia is not the project's version"

echo "-- a clean Debian $vydanie to build in"
# The build root has what every Debian builder has, with git for the Debian steps, the release's
# own lintian, and on the release the .debs are made on reprotest; the first Debian block
# puts in place the rest.
koren="$docasny/koren"
baliky=git,ca-certificates,lintian
if [ "$vydanie" = "$vydavame" ]; then
    # Its dpkg builds as root unless the package says otherwise, which unstable's needs not say.
    baliky+=,fakeroot,reprotest,faketime
    zaloz_koren "$vydanie" "$docasny/$vydanie.tar.gz" "$docasny/mmdebstrap-minbase.log" --variant=minbase
fi
zaloz_koren "$vydanie" "$koren" "$docasny/mmdebstrap.log" --variant=buildd --include="$baliky"
git clone -q . "$koren/src/cestovka"

echo "-- HACKING.md's Debian steps, as they stand, in that root"
# The block that adds the ARM architecture, and the one that begins with the version. The ARM
# packages are made on one release only.
awk '/^dpkg --add-architecture arm64/,/^```$/' HACKING.md | grep -v '^```' > "$koren/src/zavislosti.sh"
awk '/^verzia=/,/^```$/' HACKING.md | grep -v '^```' > "$koren/src/debian.sh"
grep -q 'apt-get build-dep' "$koren/src/zavislosti.sh" ||
    zlyhanie "HACKING.md's Debian steps do not install the build dependencies"
grep -q '^dpkg-buildpackage -us -uc ' "$koren/src/debian.sh" ||
    zlyhanie "HACKING.md's Debian steps do not build the source package"
if [ "$vydanie" != "$vydavame" ]; then
    sed -i -e 's/^dpkg --add-architecture arm64 && //' -e '/arm64/d' "$koren/src/zavislosti.sh" "$koren/src/debian.sh"
fi
# What the archive cannot give that day is the distribution's state; what fails after it is ours.
v_koreni sh -ec 'cd /src/cestovka && bash -e ../zavislosti.sh' > "$docasny/build-dep.log" 2>&1 || {
    tail -n 30 "$docasny/build-dep.log"
    zlyhanie "Debian $vydanie cannot install what debian/control asks for (the log above says which): where $vydanie has those packages, that is the archive's state that day, not the project's"
}
zaznamenaj "$docasny/dpkg-buildpackage.log" v_koreni sh -ec 'cd /src/cestovka && bash -e ../debian.sh'
grep -q '^100% tests passed, 0 tests failed' "$docasny/dpkg-buildpackage.log" ||
    zlyhanie "dpkg-buildpackage ran no tests"
korenove_riadky_bezali "$docasny/dpkg-buildpackage.log"
vysledky="$koren/src"
# The distribution's flags stand: its FORTIFY level, not the project's, and no warning is an error.
fortify=$(v_koreni dpkg-buildflags --get CPPFLAGS | grep -o -- '-D_FORTIFY_SOURCE=[0-9]')
kompilacie=$(grep -aE -- ' -c [^ ]*/src/main\.cpp$' "$docasny/dpkg-buildpackage.log")
arhitektury=$([ "$vydanie" = "$vydavame" ] && echo 2 || echo 1)
test "$(wc -l <<< "$kompilacie")" = "$arhitektury" || zlyhanie "main.cpp was not compiled once for each architecture"
while read -r prikaz; do
    [[ " $prikaz " == *" $fortify "* && " $prikaz " != *" -U_FORTIFY_SOURCE "* ]] ||
        zlyhanie "main.cpp was compiled without the distribution's $fortify, or with another level: $prikaz"
    [[ " $prikaz " != *" -Werror "* ]] || zlyhanie "a distribution build makes every warning an error: $prikaz"
done <<< "$kompilacie"
ls "$vysledky"/*.changes "$vysledky"/*.dsc "$vysledky"/*.deb | xargs -n1 basename

echo "-- Debian $vydanie's lintian --pedantic on what it built: nothing but the overrides in debian/, each with its reason"
zmeny=$(cd "$vysledky" && ls cestovka_"$verzia"_*.changes)
# The package is made for unstable and follows its Policy, which an older release's lintian does
# not know yet: it calls the Standards-Version too new, asks for the Priority (of the source, and
# of a package that its dpkg left without one) and the Rules-Requires-Root that unstable's Policy
# and dpkg have made the default, and finds no use for
# the override that unstable's lintian needs. Those words, and only on an older release, are
# expected.
starsie='newer-standards-version|recommended-field .*Priority|silent-on-rules-requiring-root|unused-override package-uses-old-debhelper-compat-version'
if [ "$vydanie" = sid ]; then
    starsie='^$'
fi
v_koreni sh -c "cd /src && lintian --pedantic -I -E $zmeny" 2> /dev/null | tee "$docasny/lintian-cely" |
    grep -Ev -- "^[WPI]: cestovka( source)?: ($starsie)( |\$)" > "$docasny/lintian" || true
grep -E -- "^[WPI]: cestovka( source)?: ($starsie)( |\$)" "$docasny/lintian-cely" | sed 's/^/expected of an older lintian: /' || true
cat "$docasny/lintian"
! grep -Eq '^[EWIPX]: ' "$docasny/lintian" || zlyhanie "lintian finds fault with the source or the packages"
test "$(v_koreni sh -c "cd /src && lintian --pedantic -I -E --show-overrides cestovka_${verzia}_amd64.changes" 2> /dev/null |
    grep -c '^O: ')" -gt 0 || zlyhanie "lintian read none of the overrides"
echo "-- the calls that FORTIFY leaves unchecked in Debian $vydanie's build: each one the README names"
rm -rf "$docasny/fortify"
dpkg-deb -x "$vysledky/cestovka_${verzia}_amd64.deb" "$docasny/fortify"
# hardening-check fails on the FORTIFY line itself, which the override explains: its list is the point.
nechranene=$({ hardening-check --verbose "$docasny/fortify/usr/bin/cestovka" || true; } |
    sed -n 's/^[[:space:]]*unprotected: //p' | sort -u)
odsek=$(awk '/^## Hardening/,/^## Layout/' README.md)
for volanie in $nechranene; do
    grep -qF "\`$volanie\`" <<< "$odsek" ||
        zlyhanie "hardening-check finds $volanie unprotected in Debian $vydanie's build, and the README does not name it"
done
echo "unprotected, each named in the README: $(echo $nechranene)"
if [ "$vydanie" != "$vydavame" ]; then
    echo "Debian $vydanie builds the source package with its tests, and its lintian finds nothing"
    exit 0
fi

# One .deb: its contents, Depends, hardening, and the program from it giving the report (run by
# the launcher given after the architecture, if any).
skontroluj_deb() {
    local arch=$1 deb dbgsym
    shift
    deb="$vysledky/cestovka_${verzia}_$arch.deb"
    dbgsym="$vysledky/cestovka-dbgsym_${verzia}_$arch.deb"
    echo "-- $(basename "$deb") and $(basename "$dbgsym")"
    rm -rf "$docasny/deb"
    dpkg-deb -x "$deb" "$docasny/deb"
    for subor in bin/cestovka share/man/man1/cestovka.1.gz share/doc/cestovka/copyright \
        share/doc/cestovka/changelog.Debian.gz; do
        test -f "$docasny/deb/usr/$subor" || zlyhanie "no /usr/$subor in $(basename "$deb")"
    done
    ! grep -q LICENSE <<< "$(dpkg-deb -c "$deb")" || zlyhanie "$(basename "$deb") holds a second licence"
    test "$(dpkg-deb -f "$deb" Architecture)" = "$arch" || zlyhanie "$(basename "$deb") is not for $arch"
    # dpkg-shlibdeps writes Depends; the README states them, and both must say the same.
    grep -qF "Depends say which versions it needs: \`$(dpkg-deb -f "$deb" Depends)\`" README.md ||
        zlyhanie "the README's Depends are not $(basename "$deb")'s: $(dpkg-deb -f "$deb" Depends)"
    grep -q '/usr/lib/debug/.build-id/.*\.debug$' <<< "$(dpkg-deb -c "$dbgsym")" ||
        zlyhanie "no debug information in $(basename "$dbgsym")"
    # FORTIFY finds no call with a bound to check (the lintian override says why), and Debian 12's
    # start files leave the binary unmarked for control-flow protection (the README says why),
    # which newer hardening-checks also report as branch protection.
    hardening-check "${bez_ochrany[@]}" "$docasny/deb/usr/bin/cestovka" ||
        zlyhanie "$(basename "$deb") is not hardened"
    CESTOVKA_EXE="$docasny/deb/usr/bin/cestovka" CESTOVKA_LAUNCHER="$*" vyskusaj "$e2e"
    echo "Depends: $(dpkg-deb -f "$deb" Depends), as the README says; hardened; the program gives the report"
}
bez_ochrany=(--nofortify --nocfprotection)
if hardening-check --help | grep -q -- --nobranchprotection; then
    bez_ochrany+=(--nobranchprotection)
fi
skontroluj_deb amd64
skontroluj_deb arm64 qemu-aarch64 -L /usr/aarch64-linux-gnu

echo "-- autopkgtest: the tests in debian/tests against the installed package, in a fresh Debian 12"
# autopkgtest's unshare runner maps the testbed's users to subordinate ids of root's.
for ids in /etc/subuid /etc/subgid; do
    grep -q '^root:' "$ids" 2> /dev/null || echo 'root:1000000:65536' >> "$ids"
done
zaznamenaj "$docasny/autopkgtest.log" autopkgtest -U "$vysledky/cestovka_${verzia}_amd64.changes" -- \
    unshare --release bookworm --tarball "$docasny/bookworm.tar.gz"
grep -A2 '@@@@ summary' "$docasny/autopkgtest.log"

echo "-- piuparts: install, remove and purge in a fresh Debian 12, with nothing left behind"
zaznamenaj "$docasny/piuparts.log" piuparts --basetgz="$docasny/bookworm.tar.gz" --distribution=bookworm \
    "$vysledky/cestovka_${verzia}_amd64.deb"
tail -n 1 "$docasny/piuparts.log"

echo "-- reprotest: the source package built twice, the second time varied, to the same bytes"
# Left out: other users and host names, which need accounts and namespaces set up for them, and
# the order of files in a directory, which needs FUSE. The tests ran in the first build; they
# change no byte of the packages, and the check below holds both builds to the first one's bytes.
mkdir "$koren/src/reprotest"
zaznamenaj "$docasny/reprotest.log" v_koreni sh -ec "cd /src/reprotest &&
    DEB_BUILD_OPTIONS=nocheck reprotest --min-cpus=2 --variations=+all,-user_group,-domain_host,-fileordering \
        --store-dir=/src/reprotest/vysledky ../cestovka_$verzia.dsc -- null"
for deb in cestovka_"${verzia}"_amd64.deb cestovka-dbgsym_"${verzia}"_amd64.deb; do
    cmp "$vysledky/$deb" "$koren/src/reprotest/vysledky/control/source-root/$deb" ||
        zlyhanie "$deb built again differs from the first build"
done
grep -A4 '^Reproduction successful' "$docasny/reprotest.log"
echo "the source package builds, tests, installs and reproduces; lintian finds nothing"
