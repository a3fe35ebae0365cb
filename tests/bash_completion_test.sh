#!/bin/bash
# SPDX-License-Identifier: MIT
# The bash completion of quorvel-cli in a plain bash (started with --norc, so
# none of bash-completion's helpers exist): each row sets COMP_WORDS and
# COMP_CWORD as bash does, calls the completion function and compares what
# it offers with what it should.
#   bash --norc --noprofile bash_completion_test.sh data/quorvel-cli.bash-completion
set -u

completion=$(realpath "${1:?usage: bash_completion_test.sh COMPLETION-FILE}") || exit 1
# shellcheck source=/dev/null
source "$completion" || exit 1

# A scratch folder as the current directory, so that file names offered come
# only from the files made below.
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[[ $(complete -p quorvel-cli 2>&1) == "complete -F _quorvel_cli quorvel-cli" ]] ||
    fail "not registered for quorvel-cli: $(complete -p quorvel-cli 2>&1)"

# check NAME 'OFFER|OFFER...' WORD... : WORD... are COMP_WORDS, the last the
# word under the cursor ('' after a space). The offers are compared as a
# sorted set.
check() {
    local name=$1 want=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    local errors
    errors=$(mktemp)
    _quorvel_cli quorvel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>"$errors"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | paste -sd '|')
    want=$(tr '|' '\n' <<<"$want" | sed '/^$/d' | LC_ALL=C sort | paste -sd '|')
    [[ $got == "$want" ]] || fail "$name: offered [$got], expected [$want]"
    [[ -s $errors ]] && fail "$name: wrote to standard error: $(cat "$errors")"
    rm -f "$errors"
}

# ---- words -----------------------------------------------------------------
check Subcommands "build|report|dividers|verify|show|diff|export|checksum|plot" quorvel-cli ''
check SubcommandPrefix "diff|dividers" quorvel-cli d
check GlobalOptions "--help|--version" quorvel-cli --
check BuildOptionPrefix "--plan|--plan-format" quorvel-cli build --pl
check BuildOptions "--plan|--output|-o|--config|--plan-format|--no-range-check|-v|--verbose|--help" \
    quorvel-cli build -
check ExportOptions "--format|--output|-o|--offset|--record-bytes|--help" quorvel-cli export radio.bin -
check ChecksumOptions "--json|--sha256sum|--device-bytes|--offset|--fill|--help" quorvel-cli checksum --
check PlotOptions "--output|-o|--format|--help" quorvel-cli plot radio.bin -
check VerifyOptions "--config|--against|--json|--help" quorvel-cli verify -
check OptionsOfTheFirstSubcommandOnly "--json|--help" quorvel-cli diff export --

# ---- values of the enumerated options -------------------------------------------
check ShowFormat "text|csv|json" quorvel-cli show --format ''
check ShowFormatPrefix "csv" quorvel-cli show radio.bin --format c
check ReportFormat "text|html" quorvel-cli report radio.bin --format ''
check ReportOptions "--output|-o|--format|--help" quorvel-cli report radio.bin -
check ExportFormat "ihex|srec" quorvel-cli export radio.bin --format ''
check ExportRecordBytes "16|32" quorvel-cli export --record-bytes ''
check PlotFormat "svg|png" quorvel-cli plot radio.bin --format ''
check BuildPlanFormat "report|csv" quorvel-cli build --plan-format ''
# "--format=" reaches the function as "--format" "=" and then the value.
check ValueAfterEquals "ihex|srec" quorvel-cli export radio.bin --format =
check ValuePrefixAfterEquals "srec" quorvel-cli export radio.bin --format = s
check OffsetIsANumber "" quorvel-cli export radio.bin --offset ''
check ChecksumDeviceBytes "32768|65536|131072|262144|524288|1048576" quorvel-cli checksum radio.bin --device-bytes ''
check ChecksumDeviceBytesPrefix "131072" quorvel-cli checksum --device-bytes 13
check ChecksumOffsetIsANumber "" quorvel-cli checksum radio.bin --device-bytes 65536 --offset ''
check ChecksumFill "0xFF|0x00" quorvel-cli checksum radio.bin --device-bytes 65536 --fill ''
check DividersTakeFrequencies "" quorvel-cli dividers 29.000 ''

# ---- file names ------------------------------------------------------------------
mkdir plans
touch radio.bin spare.BIN 'old radio.bin' plan.txt plan.csv QUORVEL.ini notes.dat

check ImagesAndFolders "radio.bin|spare.BIN|old radio.bin|plans" quorvel-cli show ''
check ImageNameWithASpace "old radio.bin" quorvel-cli diff radio.bin o
check AnyFileWhenNoImageMatches "notes.dat" quorvel-cli report n
check PlanFiles "plan.txt|plan.csv|plans" quorvel-cli build --plan p
check ConfigFiles "QUORVEL.ini" quorvel-cli build --config Q
check OutputIsAnyFile "plan.txt|plan.csv|plans" quorvel-cli export radio.bin -o p
check PlotImages "radio.bin|spare.BIN|old radio.bin|plans" quorvel-cli plot ''
check PlotOutputIsAnyFile "notes.dat" quorvel-cli plot radio.bin --output n

if ((failures > 0)); then
    echo "$failures completion checks failed"
    exit 1
fi
echo "all completion checks passed"
