#!/bin/bash
# SPDX-License-Identifier: MIT
# quorvel-cli asks the processor what it has (cpuid, slow in a virtual
# machine) only when a fast path needs to know (a divider search, a checksum),
# and then once, never at start: every cpuid instruction the process executes
# is counted under gdb (scripts/count-cpuid) and those in quorvel-cli's own
# code are compared with what the command needs.
#   cpu_probe_test.sh COUNT-CPUID QUORVEL-CLI EXAMPLES-DIR
# Exits 77 (skipped) where gdb cannot trace a program.
set -u

count_cpuid=$(realpath "${1:?usage: cpu_probe_test.sh COUNT-CPUID QUORVEL-CLI EXAMPLES-DIR}") || exit 1
cli=$(realpath "${2:?}") || exit 1
examples=$(realpath "${3:?}") || exit 1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cp "$examples"/QUORVEL.ini "$examples"/modem.bin "$examples"/tuneup.bin "$examples"/plan.txt "$dir"/ || exit 1
cd "$dir" || exit 1

failures=0
# check WANT [VAR=VALUE] ARGUMENT... : WANT cpuid in quorvel-cli's own code.
check() {
    local want=$1
    shift
    local report status
    report=$(env "$@" 2>/dev/null)
    status=$?
    if [ "$status" -eq 77 ]; then
        echo "gdb cannot trace a program here: skipped"
        exit 77
    fi
    local own all
    own=$(awk -v cli="$(basename "$cli")" '$2 == cli { n += $1 } END { print n + 0 }' <<<"$report")
    all=$(awk '$2 == "in" && $3 == "all" { print $1 }' <<<"$report")
    if [ "$own" != "$want" ]; then
        echo "FAIL: $*: $own cpuid in quorvel-cli's code, want $want"
        echo "$report"
        failures=$((failures + 1))
    elif [ "${all:-0}" -eq 0 ]; then
        # The dynamic loader asks at every start: none counted means the count itself failed.
        echo "FAIL: $*: no cpuid counted at all"
        failures=$((failures + 1))
    else
        echo "ok: $*: $own of $all"
    fi
}

# Where glibc keeps what it found the processor has (sys/platform/x86.h),
# that is asked, and no cpuid of ours runs at all; else three, once.
if [ -e /usr/include/x86_64-linux-gnu/sys/platform/x86.h ] || [ -e /usr/include/sys/platform/x86.h ]; then
    asked=0
else
    asked=3
fi
check 0 "$count_cpuid" "$cli" --version
check "$asked" "$count_cpuid" "$cli" checksum modem.bin  # SHA-256 and CRC-32 on the processor's instructions
check "$asked" "$count_cpuid" "$cli" build --plan plan.txt -o built.bin
check 0 QUORVEL_SEARCH_PATH=scalar "$count_cpuid" "$cli" build --plan plan.txt -o scalar.bin
cmp -s built.bin scalar.bin || { echo "FAIL: the scalar build differs"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
