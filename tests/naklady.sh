#!/usr/bin/env bash
# The program's own cost in instructions under callgrind, which the machine's load does not change:
# what `main` and all that it calls execute in a whole piped run, against a minimal C++ program
# built and linked the same way and counted the same way; and what a long reply costs per MiB.
# Counted from `main` on, with every function bound before it (LD_BIND_NOW): the loader, the
# binding of each function that the program calls, the runtime's start-up and its exit are the
# toolchain's, which each release moves, and no change of the program's moves them. What a
# longer reply costs shows a read that is quadratic, or a byte a system call at a time, and a
# pass over each reply that a change adds.
# Usage: tests/naklady.sh PROGRAM FLOOR; exits 77 (skipped) without valgrind.
set -euo pipefail
program=$1
podlaha=$2

# Measured with the ci build, from main on, against the floor: 1.119 times on Debian 12 (GCC 12,
# glibc 2.36), 1.104 on Debian 13 (GCC 14, glibc 2.41), 1.278 on testing and on unstable
# (GCC 16, glibc 2.43), where the C library clears the input's 4 KiB buffer in 4,100
# instructions, not 700; and 6.87 to 6.88 million instructions per MiB of reply on all four. One
# more pass over each reply costs a million more per MiB, and a read that is quadratic far more.
najviac_krat_podlaha=1.4
najviac_na_mib=7500000

if ! command -v valgrind > /dev/null; then
    echo "valgrind is not installed: nothing to count with"
    exit 77
fi

pracovny=$(mktemp -d)
trap 'rm -rf "$pracovny"' EXIT

# The instructions that `main` of the command executes, and all that it calls, with the file as
# its standard input.
instrukcie() {
    local vstup=$1
    shift
    LD_BIND_NOW=1 valgrind --tool=callgrind --toggle-collect=main --callgrind-out-file=/dev/null "$@" < "$vstup" 2>&1 > /dev/null |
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
