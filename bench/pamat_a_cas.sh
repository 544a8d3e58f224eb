#!/usr/bin/env bash
# Peak memory and time of a run whose destination is one very long word.
# Usage: bench/pamat_a_cas.sh [SIZE_MB ...]   (default: 20 100)
# Needs /usr/bin/time (package time) and hyperfine; builds the optimised program first.
set -euo pipefail
cd "$(dirname "$0")/.."

velkosti=("$@")
((${#velkosti[@]})) || velkosti=(20 100)

cmake --preset ci > /dev/null
cmake --build --preset ci --target cestovka > /dev/null
program=build/ci/cestovka

pracovny=$(mktemp -d)
trap 'rm -rf "$pracovny"' EXIT

printf '%10s %12s %14s %10s\n' "reply MB" "peak MB" "peak / reply" "seconds"
predosly_cas=""
predosla_velkost=""
for mb in "${velkosti[@]}"; do
    vstup="$pracovny/vstup-$mb"
    head -c "$((mb * 1000 * 1000))" /dev/zero | tr '\0' 'a' > "$vstup"
    printf '\n7\nBratislava\nSplit\n' >> "$vstup"

    peak_kb=$(/usr/bin/time -f '%M' "$program" < "$vstup" 2>&1 > /dev/null | tail -n 1)
    hyperfine --runs 3 --warmup 1 --export-csv "$pracovny/cas.csv" \
        "$program < $vstup > /dev/null" > /dev/null
    sekundy=$(awk -F, 'NR == 2 { print $2 }' "$pracovny/cas.csv")

    awk -v mb="$mb" -v kb="$peak_kb" -v s="$sekundy" 'BEGIN {
        printf "%10d %12.1f %14.2f %10.3f\n", mb, kb * 1024 / 1e6, kb * 1024 / (mb * 1e6), s }'
    if [[ -n "$predosly_cas" ]]; then
        awk -v a="$predosla_velkost" -v b="$mb" -v ta="$predosly_cas" -v tb="$sekundy" 'BEGIN {
            printf "  %dx the reply took %.2fx the time\n", b / a, tb / ta }'
    fi
    predosly_cas=$sekundy
    predosla_velkost=$mb
done
