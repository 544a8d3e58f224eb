#!/usr/bin/env bash
# The program's cost in instructions under callgrind, which the machine's load does not change:
# a whole piped run against a minimal C++ program built and linked the same way, and what a long
# reply costs per MiB. A program that read its input a byte a system call at a time fails here.
# Usage: tests/naklady.sh PROGRAM FLOOR; exits 77 (skipped) without valgrind.
set -euo pipefail
program=$1
podlaha=$2

# Measured with the ci build: 1.046 times the floor on Debian 12 (GCC 12), 1.049 on Debian 13
# (GCC 14), most of the rest being the loader's binding of each function the program calls; and
# 6.9 million instructions per MiB of reply (6.4 per byte).
najviac_krat_podlaha=1.05
najviac_na_mib=8000000

if ! command -v valgrind > /dev/null; then
    echo "valgrind is not installed: nothing to count with"
    exit 77
fi

pracovny=$(mktemp -d)
trap 'rm -rf "$pracovny"' EXIT

# The instructions that a run of the command executes, with the file as its standard input.
instrukcie() {
    local vstup=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" < "$vstup" 2>&1 > /dev/null |
        sed -n 's/.*Collected : \([0-9][0-9]*\).*/\1/p'
}

printf 'Chorvatsko\n7\nBratislava\nSplit\n' > "$pracovny/odpovede"
for mib in 1 3; do
    { head -c $((mib << 20)) /dev/zero | tr '\0' a; printf '\n7\nBratislava\nSplit\n'; } > "$pracovny/dlha_$mib"
done

beh=$(instrukcie "$pracovny/odpovede" "$program")
dno=$(instrukcie "$pracovny/odpovede" "$podlaha")
dlha_1=$(instrukcie "$pracovny/dlha_1" "$program")
dlha_3=$(instrukcie "$pracovny/dlha_3" "$program")
na_mib=$(((dlha_3 - dlha_1) / 2))

echo "a piped run: $beh instructions, the floor $dno: $(awk -v a="$beh" -v b="$dno" 'BEGIN { printf "%.3f", a / b }') times (at most $najviac_krat_podlaha)"
echo "a long reply: $na_mib instructions per MiB (at most $najviac_na_mib)"
awk -v a="$beh" -v b="$dno" -v m="$najviac_krat_podlaha" 'BEGIN { exit !(a <= b * m) }'
((na_mib <= najviac_na_mib))
