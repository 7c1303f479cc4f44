#!/usr/bin/env bash
# Opens pages shaped like real ones that once broke the views:
#   window_page_test.sh PROGRAM SAMPLE TESTDATA PART  (SAMPLE: the built-in sample, build/sample.html)
# PART is "focus" (pages whose fields take the focus: both views paint, and Tab and Esc keep
# working), "blocking" (a FIFO and a huge sparse file named as images beside the article: the
# window stays responsive) or "view" (a page whose article starts screens down: both views show
# its body at their top, and the note says what a press moved, and that the web process ended). The program runs in the locale $program_lang (C.UTF-8 unless set).
# Needs DISPLAY on a 1920 x 1080 screen with no window manager; run it through run_in_xvfb.sh.
set -euo pipefail

program=$(realpath "$1")
sample=$(realpath "$2")
testdata=$(realpath "$3")
part=$4
program_lang=${program_lang:-C.UTF-8}
if ! locale -a | grep -qix "${program_lang/UTF-8/utf8}"; then
  echo "skipped: the locale ${program_lang} is not installed (scripts/install-deps.sh test makes it)"
  exit 77
fi
# shellcheck source=shell/gui_test_lib.sh
. "$(dirname "$0")/gui_test_lib.sh"

app="$work/app"
mkdir "$app"
cp "$program" "$app/"
echo "(the program runs in $program_lang)"

# A page in UTF-8 whose top 200 pixels are black, its paragraphs below, and `$1` among them.
write_page() {
  local file=$1 extra=$2
  {
    echo '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body style="margin: 0">'
    echo '<div style="height: 200px; background: #000"></div><div class="article-content">'
    for i in 1 2 3 4 5; do
      echo "<p>第 $i 段：网站运营中，原创内容一直是搜索引擎判断页面价值的重要依据。</p>"
      [ "$i" -ne 2 ] || echo "$extra"
    done
    echo '</div></body></html>'
  } >"$file"
}
# Both views show the black band: 464 x 200 and 488 x 200 pixels, less what a border may take.
left_painted() { painted 80000 left_view_dark; }
right_painted() { painted 80000 above_note_dark; }

run_focus() {
  echo "== pages whose fields take the focus"
  local name extra
  for name in input textarea contenteditable; do
    case $name in
      input) extra='<input autofocus value="输入框">' ;;
      textarea) extra='<textarea autofocus>文字</textarea>' ;;
      contenteditable) extra='<div contenteditable autofocus tabindex="0">可编辑</div>' ;;
    esac
    write_page "$work/$name.html" "$extra"
    start_program "$app" "$work/$name.html"
    open_window
    check "$name: the left view paints the page" poll 20 left_painted
    press_button
    check "$name: a press paints the shuffle in the right view" poll 10 right_painted
    # The press left the focus on the button; Tab steps through both views and back to it,
    # whatever field the pages hold, and Space on it presses it again.
    rm -f "$app/index.html"
    focus_window "$win"
    xdotool key Tab Tab Tab space
    check "$name: Tab three times comes back to the button, which Space presses" \
      poll 5 test -s "$app/index.html"
    # In the left view, where the page's field has the focus, Esc still closes the window.
    xdotool key Tab
    xdotool key Escape
    check "$name: Esc in the left view ends the program" poll 5 ended
    stop_program
  done
}

run_blocking() {
  echo "== a FIFO and a huge sparse file named as images beside the article"
  local article="$work/article"
  mkdir "$article"
  cp "$testdata/probe/images/black.png" "$article/"
  write_page "$article/page.html" \
    '<img src="fifo.png" alt=""><img src="sparse.png" alt="">'
  mkfifo "$article/fifo.png"
  truncate -s 256M "$article/sparse.png"
  start_program "$app" "$article/page.html"
  open_window
  check "the left view paints the page" poll 20 left_painted
  # A press is handled, written and painted within a second, each time.
  handled() { test -s "$app/index.html" && right_painted; }
  local press
  for press in 1 2 3; do
    rm -f "$app/index.html"
    press_button
    check "press $press is written and painted within a second" poll 1 handled
  done
  local peak
  peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  check "the program never held the sparse file in memory (peak $peak kB)" [ "$peak" -lt 200000 ]
  check "the program still runs" kill -0 "$pid"
  stop_program
}

run_view() {
  echo "== a page whose article starts several screens down"
  # A navigation of 80 lines above the body, whose paragraphs are drawn black; a search field at
  # its top takes the focus, as on real news pages.
  {
    echo '<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
    echo '.article-content p { background: #000; margin: 0; height: 120px }</style></head><body>'
    echo '<div class="nav"><input autofocus placeholder="搜索">'
    for i in $(seq 80); do echo "<div><a href=\"/c$i\">栏目 $i</a></div>"; done
    echo '</div><div class="article-content">'
    for i in 1 2 3 4 5 6; do
      echo "<p>第 $i 段：网站运营中，原创内容一直是搜索引擎判断页面价值的重要依据，读者依然能够顺畅地阅读。</p>"
    done
    echo '</div><div class="footer">版权所有</div></body></html>'
  } >"$work/news.html"
  start_program "$app" "$work/news.html"
  open_window
  # The top 100 rows of a view, nearly all black where the body stands.
  left_at_body() { [ "$(dark_pixels 8 8 464 100)" -ge 40000 ]; }
  right_at_body() { [ "$(dark_pixels 496 8 488 100)" -ge 40000 ]; }
  check "the left view shows the body's first paragraph at its top" poll 20 left_at_body
  check_no_note "no note before a press"
  press_button
  check "after a press, so does the right view" poll 10 right_at_body
  check "and the note says what the press found and moved" poll 5 note_shown
  # The process that draws the pages ends as a crash would end it: the window says so and runs on.
  local web before
  web=$(web_processes | head -n1)
  before=$(note_area)
  kill -KILL "$web"
  note_grew() { [ "$(note_area)" -gt $((before + 2000)) ]; }  # a line more, 488 x 17
  check "a web process that ends is told in the note" poll 10 note_grew
  check "and the program still runs" kill -0 "$pid"
  stop_program
}

not() { ! "$@"; }

case $part in
  view) run_view ;;
  focus) run_focus ;;
  blocking) run_blocking ;;
  *) echo "unknown part '$part'" >&2; exit 2 ;;
esac
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
