#!/usr/bin/env bash
# Runs shellcheck over every shell script of the repository (by name or by its #! line), with the
# settings in .shellcheckrc. Exits 77 (skipped) when shellcheck is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v shellcheck >/dev/null ||
  { echo "SKIP: shellcheck is not installed (scripts/install-deps.sh test installs it)"; exit 77; }
if git rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files)
else
  mapfile -t files < <(find . -name 'build*' -prune -o -name .git -prune -o -type f -print)
fi
scripts=()
for file in "${files[@]}"; do
  case $file in
    *.sh | *.sh.in | *.bash-completion) scripts+=("$file") ;;
    *) [ -f "$file" ] && head -n1 "$file" | grep -qE '^#!.*[/ ](ba)?sh$' && scripts+=("$file") ;;
  esac
done
echo "shellcheck over ${#scripts[@]} scripts"
shellcheck "${scripts[@]}"
