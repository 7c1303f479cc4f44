#!/usr/bin/env bash
# Renders each manual page as man does for a user in a UTF-8 locale, whatever the caller's locale,
# and fails on any warning from groff or on a page that does not show the text it must.
# Usage: man_pages_test.sh PAGE... ; exits 77 (skipped) without man-db.
set -euo pipefail
command -v man >/dev/null || { echo "SKIP: man is not installed"; exit 77; }
export LC_ALL=C.UTF-8 MANWIDTH=80
status=0
for page in "$@"; do
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings"
    status=1
  fi
done
# The window's title, in its own characters: the Chinese must come through the rendering.
for page in "$@"; do
  case $page in
    *tessivane-seo.1)
      grep -q 'TessivaneSEO伪原创工具 v1.0' <<<"$(man -l "$page" 2>/dev/null)" ||
        { echo "$page: the rendered page lacks the window's title"; status=1; } ;;
  esac
done
exit "$status"
