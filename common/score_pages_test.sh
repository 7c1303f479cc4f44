#!/usr/bin/env bash
# Runs ../shared/score_pages.py on the real pages, per language and together: the default shuffle
# keeps each page's frame and moves its article's paragraphs. Skips (77) when the pages are absent.
set -eu
build=$1 shared=$2
if [ ! -d "$shared/pages/en" ] || [ ! -d "$shared/pages/zh" ]; then
  echo "skipped: no real pages in $shared/pages"
  exit 77
fi
if ! /usr/bin/python3 -c 'import html5lib, lxml' 2>/dev/null; then
  echo "skipped: python3-html5lib and python3-lxml are not installed (scripts/install-deps.sh test)"
  exit 77
fi
status=0
for language in en zh; do
  echo "$language: $(/usr/bin/python3 "$shared/score_pages.py" "$build" "$shared/pages/$language" | tail -1)" || true
done
/usr/bin/python3 "$shared/score_pages.py" "$build" "$shared/pages/en" "$shared/pages/zh" || status=1
exit $status
