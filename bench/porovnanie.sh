#!/usr/bin/env bash
# A whole non-interactive run (the worked example's replies, piped in) against its floor: a C
# program that makes the same reads and writes, compiled and linked the same way. Twice: the
# ci build's program (a PIE with the shared C library and C++ runtime, like the .deb's) against
# a dynamically linked PIE floor, and the tarball's static PIE against a static-PIE floor. The
# floors take the program's own compile and link options from its build, less those for C++ alone.
# Prints each median and its ratio to its floor, and fails when a ratio passes its bound.
# Usage: bench/porovnanie.sh [RUNS]   (default 1000). Needs gcc, hyperfine and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
behov=${1:-1000}

for preset in ci portable; do
    cmake --preset $preset > /dev/null
    cmake --build --preset $preset --target cestovka > /dev/null
done

pracovny=$(mktemp -d)
trap 'rm -rf "$pracovny"' EXIT

# The options that main.cpp was compiled with and cestovka linked with, for a C program.
prepinace() {
    python3 - "build/$1" <<'PY'
import json, shlex, sys
build = sys.argv[1]
prikaz = next(e["command"] for e in json.load(open(build + "/compile_commands.json"))
              if e["file"].endswith("src/main.cpp"))
spojenie = open(build + "/CMakeFiles/cestovka.dir/link.txt").read()
c = [p for p in shlex.split(prikaz) if p.startswith(("-O", "-f", "-m", "-D_FORTIFY", "-U_FORTIFY"))]
ld = [p for p in shlex.split(spojenie) if p.startswith("-Wl,") or p in ("-pie", "-static-pie")]
print(" ".join(c + ld))
PY
}
for preset in ci portable; do
    # shellcheck disable=SC2046
    gcc $(prepinace $preset) -o "$pracovny/podlaha-$preset" bench/podlaha.c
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
