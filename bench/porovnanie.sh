#!/usr/bin/env bash
# A whole non-interactive run (the worked example's replies, piped in) against its floor: a C
# program that makes the same reads and writes, compiled and linked the same way. Twice: the
# ci build's program (a PIE with the shared C library and C++ runtime, like the .deb's) against
# a dynamically linked PIE floor, and the tarball's static PIE against a static-PIE floor. The
# floors take the program's own compile and link options from its build, less those for C++ alone.
# Prints each median and its ratio to its floor, and fails when a ratio passes its bound.
# Usage: bench/porovnanie.sh [RUNS]   (default 1000). Needs gcc, hyperfine, python3 and ninja.
set -euo pipefail
cd "$(dirname "$0")/.."
behov=${1:-1000}
for nastroj in gcc hyperfine python3 ninja; do
    command -v "$nastroj" > /dev/null || { echo "bench/porovnanie.sh: $nastroj is not installed" >&2; exit 1; }
done

for preset in ci portable; do
    cmake --preset $preset > /dev/null
    cmake --build --preset $preset --target cestovka > /dev/null
done

pracovny=$(mktemp -d)
trap 'rm -rf "$pracovny"' EXIT

# The options that main.cpp was compiled with and cestovka linked with, for a C program: the
# compile from the build's compile_commands.json, the link from the build's own commands, as
# Ninja lists them (the presets build with Ninja). A build that shows neither is a failure: a
# floor built without the program's options would compare nothing.
prepinace() {
    ninja -C "build/$1" -t commands cestovka > "$pracovny/prikazy-$1"
    python3 - "build/$1" "$pracovny/prikazy-$1" <<'PY'
import json, shlex, sys
build, prikazy = sys.argv[1], sys.argv[2]
prikaz = next(e["command"] for e in json.load(open(build + "/compile_commands.json"))
              if e["file"].endswith("src/main.cpp"))
# The link is the command that makes the program from its objects.
spojenia = [r for r in open(prikazy).read().splitlines()
            if " -o cestovka " in f" {r} " and " -c " not in f" {r} "]
if len(spojenia) != 1:
    sys.exit(f"{build}: not one command that links cestovka among its build's commands, but {len(spojenia)}")
c = [p for p in shlex.split(prikaz) if p.startswith(("-O", "-f", "-m", "-D_FORTIFY", "-U_FORTIFY"))]
ld = [p for p in shlex.split(spojenia[0]) if p.startswith("-Wl,") or p in ("-pie", "-static-pie")]
print(" ".join(c + ld))
PY
}
for preset in ci portable; do
    volby=$(prepinace $preset)
    # shellcheck disable=SC2086
    gcc $volby -o "$pracovny/podlaha-$preset" bench/podlaha.c
done
printf 'Chorvatsko\n7\nBratislava\nSplit\n' > "$pracovny/odpovede"

# hyperfine subtracts the time of the shell that sets up the redirection.
vstup="< $pracovny/odpovede > /dev/null"
hyperfine --warmup 50 --runs "$behov" --export-json "$pracovny/casy.json" \
    -n "floor, dynamic PIE" "$pracovny/podlaha-ci $vstup" \
    -n "the ci build's program" "build/ci/cestovka $vstup" \
    -n "floor, static PIE" "$pracovny/podlaha-portable $vstup" \
    -n "the tarball's program" "build/portable/cestovka $vstup" > /dev/null

python3 - "$pracovny/casy.json" <<'PY'
import json, sys
v = json.load(open(sys.argv[1]))["results"]
zlyhalo = False
for podlaha, program, hranica in ((v[0], v[1], 2.0), (v[2], v[3], 1.3)):
    pomer = program["median"] / podlaha["median"]
    for r in (podlaha, program):
        print(f'{r["command"]:>22}: median {r["median"] * 1e3:.3f} ms, mean {r["mean"] * 1e3:.3f} ms '
              f'(user {r["user"] * 1e3:.3f} ms, system {r["system"] * 1e3:.3f} ms)')
    print(f'{"":>22}  {pomer:.2f}x the floor, at most {hranica}x allowed')
    zlyhalo |= pomer > hranica
sys.exit(1 if zlyhalo else 0)
PY
