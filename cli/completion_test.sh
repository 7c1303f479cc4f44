#!/usr/bin/env bash
# Checks the bash completion against the program: every encoding and option it offers is accepted.
set -euo pipefail
completion=$1 program=$2
shopt -s extglob
# shellcheck source=cli/tessivane-shuffle.bash-completion
source "$completion"
offered() {  # the completions for the command line "$@", the last word being completed
  COMP_WORDS=(tessivane-shuffle "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _tessivane_shuffle
  printf '%s\n' "${COMPREPLY[@]}"
}
encodings=$(offered --encoding '')
[ "$(echo "$encodings" | wc -l)" -ge 10 ] || { echo "too few encodings: $encodings"; exit 1; }
for encoding in $encodings; do
  "$program" --encoding="$encoding" --seed 1 < /dev/null || { echo "refused: $encoding"; exit 1; }
done
for option in $(offered -); do
  # getopt_long knows every offered name: only an argument may be refused, never the option.
  complaint=$("$program" "${option%=}" < /dev/null 2>&1 >/dev/null || true)
  if grep -q "unrecognized option\|invalid option" <<<"$complaint"; then
    echo "unknown to the program: $option"
    exit 1
  fi
done
# Every option the help lists is offered. The lists are kept whole: under pipefail, a grep -q that
# stops reading early would fail its writer with SIGPIPE.
options=$(offered -)
for option in $("$program" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -qx -- "$option=\?" <<<"$options" || { echo "not offered: $option"; exit 1; }
done
echo "completion offers $(echo "$encodings" | wc -l) encodings, all accepted"
