#!/usr/bin/env bash
# A whole non-interactive run (the worked example's replies, piped in) against the floor: a
# statically linked C program that makes the same reads and writes. Prints both and their ratio.
# Usage: bench/porovnanie.sh [RUNS]   (default 1000). Needs gcc, hyperfine and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
behov=${1:-1000}

cmake --preset ci > /dev/null
cmake --build --preset ci --target cestovka > /dev/null

pracovny=$(mktemp -d)
trap 'rm -rf "$pracovny"' EXIT
gcc -O2 -static -o "$pracovny/podlaha" bench/podlaha.c
printf 'Chorvatsko\n7\nBratislava\nSplit\n' > "$pracovny/odpovede"

# hyperfine subtracts the time of the shell that sets up the redirection.
hyperfine --warmup 50 --runs "$behov" --export-json "$pracovny/casy.json" \
    -n "C floor (static)" "$pracovny/podlaha < $pracovny/odpovede > /dev/null" \
    -n "cestovka" "build/ci/cestovka < $pracovny/odpovede > /dev/null" > /dev/null

python3 - "$pracovny/casy.json" <<'PY'
import json, sys
vysledky = json.load(open(sys.argv[1]))["results"]
for v in vysledky:
    print(f'{v["command"]:>18}: median {v["median"] * 1e3:.3f} ms, mean {v["mean"] * 1e3:.3f} ms '
          f'(user {v["user"] * 1e3:.3f} ms, system {v["system"] * 1e3:.3f} ms)')
podlaha, my = vysledky
print(f'{"ratio":>18}: {my["median"] / podlaha["median"]:.2f}x the floor (median)')
PY
