#!/usr/bin/env bash
# Times two builds of the window on the same large articles, alternating run by run, from outside:
# start to the left view painted, and a press to the right view painted.
#   bench/window_versus_bench.sh OLD_PROGRAM NEW_PROGRAM [ROUNDS [SIZE...]]
# (sizes in bytes, default 1 MB and 10 MB; 3 rounds). Runs itself on a private Xvfb screen. Each
# round starts each build once per size, the older first, so that load drifts hit both alike.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --on-screen ]; then
  exec "$here/../shell/run_in_xvfb.sh" "$0" --on-screen "$@"
fi
shift
old=$(realpath "$1")
new=$(realpath "$2")
rounds=${3:-3}
shift $(($# < 3 ? $# : 3))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
build=$(realpath "$here/../build")
maker=$build/bench/make_bench_article
sample=$build/sample.html
# shellcheck source=shell/gui_test_lib.sh
. "$here/../shell/gui_test_lib.sh"

mkdir "$work/old" "$work/new"
cp "$old" "$work/old/tessivane-seo"
cp "$new" "$work/new/tessivane-seo"
for size in "${sizes[@]}"; do "$maker" word "$size" "$work/article-$size.html"; done

# The right view is measured above the note the newer build draws at its foot.
echo "build | article | start to left painted | press to right painted"
for round in $(seq "$rounds"); do
  for size in "${sizes[@]}"; do
    for which in old new; do
      start_program "$work/$which" "$work/article-$size.html"
      poll 60 find_window
      poll 60 painted 3000 left_view_dark
      left=$(($(now_ms) - start_ms))
      pressed=$(now_ms)
      press_button
      poll 60 painted 3000 above_note_dark
      right=$(($(now_ms) - pressed))
      echo "$which | $size bytes | $left ms | $right ms | round $round"
      stop_program
    done
  done
done
echo "(times include xdotool and the 50 ms polls of screenshots; load: $(cut -d' ' -f1-3 /proc/loadavg))"
