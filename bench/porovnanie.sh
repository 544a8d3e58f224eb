#!/usr/bin/env bash
# A whole non-interactive run (the worked example's replies, piped in) against the floor: a C
# program that makes the same reads and writes, linked like the program against the shared C
# library and hardened the same way. The release build links the C++ runtime in; a second build
# takes it from the system instead. Prints each median and its ratio to the floor.
# Usage: bench/porovnanie.sh [RUNS]   (default 1000). Needs gcc, hyperfine and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
behov=${1:-1000}

cmake --preset ci > /dev/null
cmake --build --preset ci --target cestovka > /dev/null
cmake --preset ci -B build/porovnanie-zdielany -DBUILD_TESTING=OFF -DCESTOVKA_STATIC_RUNTIME=OFF > /dev/null
cmake --build build/porovnanie-zdielany --target cestovka > /dev/null

pracovny=$(mktemp -d)
trap 'rm -rf "$pracovny"' EXIT
gcc -O2 -fPIE -pie -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wl,-z,relro,-z,now \
    -o "$pracovny/podlaha" bench/podlaha.c
printf 'Chorvatsko\n7\nBratislava\nSplit\n' > "$pracovny/odpovede"

# hyperfine subtracts the time of the shell that sets up the redirection.
hyperfine --warmup 50 --runs "$behov" --export-json "$pracovny/casy.json" \
    -n "C floor" "$pracovny/podlaha < $pracovny/odpovede > /dev/null" \
    -n "runtime linked in" "build/ci/cestovka < $pracovny/odpovede > /dev/null" \
    -n "runtime shared" "build/porovnanie-zdielany/cestovka < $pracovny/odpovede > /dev/null" > /dev/null

python3 - "$pracovny/casy.json" <<'PY'
import json, sys
vysledky = json.load(open(sys.argv[1]))["results"]
podlaha = vysledky[0]["median"]
for v in vysledky:
    print(f'{v["command"]:>18}: median {v["median"] * 1e3:.3f} ms, mean {v["mean"] * 1e3:.3f} ms, '
          f'{v["median"] / podlaha:.2f}x the floor (user {v["user"] * 1e3:.3f} ms, system {v["system"] * 1e3:.3f} ms)')
PY
