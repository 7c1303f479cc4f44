#!/usr/bin/env bash
# Runs ../shared/score_pages.py on the real pages of each language and prints its figures: the
# default shuffle keeps each page's frame and moves its article's paragraphs. Fails when a page is
# refused or a figure falls below its floor, the figures reached so far (the goals, 98% of frames
# kept, 95% of paragraphs moved and 45% of pairs swapped, are not all met yet). Skips (77) when
# the pages or html5lib are absent.
#   score_pages_test.sh BUILD_DIR SHARED_DIR
set -euo pipefail
build=$1 shared=$2
if [ ! -d "$shared/pages/en" ] || [ ! -d "$shared/pages/zh" ]; then
  echo "skipped: no real pages in $shared/pages"
  exit 77
fi
if ! /usr/bin/python3 -c 'import html5lib, lxml' 2>/dev/null; then
  echo "skipped: python3-html5lib and python3-lxml are not installed (scripts/install-deps.sh test)"
  exit 77
fi
# Floors per language: frame kept, body moved, pair swaps (percent).
declare -A floors=([en]="96 84 33" [zh]="95 94 49")
status=0
for language in en zh; do
  line=$(/usr/bin/python3 "$shared/score_pages.py" "$build" "$shared/pages/$language" | tail -1) ||
    true
  echo "$language: $line"
  read -r frame body swaps <<<"${floors[$language]}"
  if ! awk -v line="$line" -v frame="$frame" -v body="$body" -v swaps="$swaps" 'BEGIN {
      if (!match(line, /refused [0-9]+/)) exit 1
      refused = substr(line, RSTART + 8, RLENGTH - 8)
      if (!match(line, /frame kept [0-9.]+/)) exit 1
      f = substr(line, RSTART + 11, RLENGTH - 11)
      if (!match(line, /body moved [0-9.]+/)) exit 1
      b = substr(line, RSTART + 11, RLENGTH - 11)
      if (!match(line, /pair swaps [0-9.]+/)) exit 1
      s = substr(line, RSTART + 11, RLENGTH - 11)
      exit !(refused == 0 && f >= frame && b >= body && s >= swaps) }'; then
    echo "FAILED: $language below its floors (frame kept $frame%, body moved $body%, pair swaps $swaps%) or a page refused"
    status=1
  fi
done
exit $status
