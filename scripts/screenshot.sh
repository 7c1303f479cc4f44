#!/usr/bin/env bash
# Saves a picture of the built program's window after one press of its button (docs/window.png).
# Builds nothing: run scripts/build.sh first. Usage: screenshot.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--on-screen" ]; then
  output=$(realpath -m "${1:-docs/window.png}")
  mkdir -p "$(dirname "$output")"
  exec shell/run_in_xvfb.sh "$0" --on-screen "$output"
fi
output=$2
program=${BUILD_DIR:-build}/shell/tessivane-seo
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

program=$(realpath "$program")
sample=$(realpath "${BUILD_DIR:-build}/sample.html")
. shell/gui_test_lib.sh

mkdir "$work/app"
cp "$program" "$work/app/"
start_program "$work/app"
open_window
poll 20 painted 10000 left_view_dark
press_button
poll 20 painted 10000 right_view_dark
import -window "$win" "$output"
echo "saved $output"
