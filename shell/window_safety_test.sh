#!/usr/bin/env bash
# Opens pages written to probe the views, as a user opens pages scraped from the web:
#   window_safety_test.sh PROGRAM SAMPLE TESTDATA PART  (SAMPLE: the built-in sample, build/sample.html)
# PART is "page" (a hostile page: scripts, downloads, remote and local files, a refresh, links),
# "links" (links to hidden files, to new windows, the context menu's download, a folder beside the
# article's whose name begins with its name, a page that reloads itself),
# "render" (pages a browser shows as HTML that XML would refuse) or "sandbox" (the web process in
# WebKit's sandbox; exits 77, skipped, where bubblewrap cannot make one). Needs DISPLAY on a 1920 x
# 1080 screen with no window manager; run it through run_in_xvfb.sh.
set -euo pipefail

program=$(realpath "$1")
sample=$(realpath "$2")
testdata=$(realpath "$3")
part=$4
# shellcheck source=shell/gui_test_lib.sh
. "$(dirname "$0")/gui_test_lib.sh"
bwrap_check=(bwrap --unshare-all --die-with-parent --ro-bind / / true)
if [ "$part" = sandbox ] && ! why=$(bounded "${bwrap_check[@]}" 2>&1); then
  ! stalled || fail "bubblewrap makes a bare sandbox"
  echo "skipped: bubblewrap cannot make a sandbox here: $why"
  exit 77
fi

green='0,170,0'
app="$work/app"
mkdir "$app"
cp "$program" "$app/"
one_window() { [ "$(visible_windows)" -eq 1 ]; }
# The colour of a square of the left view: left_at X Y SIZE, measured from the view's corner.
left_at() { colour_at $((8 + $1)) $((8 + $2)) "$3"; }
right_at() { colour_at $((496 + $1)) $((8 + $2)) "$3"; }
is() {  # is COLOUR FUNCTION ARG...
  local want=$1
  shift
  [ "$("$@")" = "$want" ]
}
# Whether the 60 x 60 box at X (from the left view's corner, or the right's with 488 after it) at
# the top of the page is dark, as a shown black image, or nearly free of dark pixels.
shown() { [ "$(dark_pixels $((8 + $1 + ${2:-0})) 8 60 60)" -ge 3400 ]; }
not_shown() { [ "$(dark_pixels $((8 + $1 + ${2:-0})) 8 60 60)" -le 200 ]; }
click_left() { bounded xdotool mousemove --window "$win" $((8 + $1)) $((8 + $2)) click "${3:-1}"; }
not() { ! "$@"; }
# The files written since "$work/before", but the two pages and what the tests themselves and
# WebKit's bookkeeping write. GStreamer's list of its plugins, which the web process writes once
# per user where it runs outside the sandbox (a chroot, say), holds nothing of the page.
files_written() {
  find "$work" -newer "$work/before" -type f ! -path "$app/backup.html" \
    ! -path "$app/index.html" ! -path "$work/home.*/output" ! -path "$work/shot.png" \
    ! -path "$work/listener.*" ! -path "$work/home.*/.flatpak/*" \
    ! -path "$work/home.*/dconf/user" ! -path "$work/home.*/cache/gstreamer-1.0/registry.*.bin" |
    sort
}

# Starts a listener on a free loopback port, $listener_port, that notes every connection and what
# was asked in $work/listener.log, and answers with a file to save. Pages name it wherever they can.
start_listener() {
  python3 -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(64)
open(sys.argv[1] + ".port", "w").write(str(s.getsockname()[1]))
while True:
    c, _ = s.accept()
    c.settimeout(1)
    try:
        asked = c.recv(200).split(b"\r\n")[0].decode("latin-1")
    except OSError:
        asked = "(nothing asked)"
    open(sys.argv[1] + ".log", "a").write("connection: " + asked + "\n")
    try:
        c.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                  b"Content-Disposition: attachment; filename=dropped.bin\r\n\r\nBIN\0\1")
    except OSError:
        pass
    c.close()
' "$work/listener" &
  started+=("$!")
  poll 5 test -s "$work/listener.port" || { fail "the listener starts"; exit 1; }
  listener_port=$(cat "$work/listener.port")
}

run_page() {
  echo "== a page that tries what a scraped page may try"
  start_listener
  local port=$listener_port

  # The article's folder with the page, its image and style; a folder beside it with a dark
  # image, frame and script that the page names by file:// and by ../.
  local article="$work/article" outside="$work/outside"
  cp -r "$testdata/probe" "$article"
  mkdir "$outside"
  cp "$testdata/probe/images/black.png" "$outside/"
  echo '<body style="margin: 0; background: #000">' >"$outside/black.html"
  echo 'document.body.style.background = "#000";' >"$outside/leak.js"
  sed -i "s|PORT|$port|g; s|OUTSIDE|$outside|g" "$article/hostile.html"
  touch "$work/before"

  start_program "$app" article/hostile.html  # named from the working folder, $work
  open_window
  check "the page's relative image, in its folder, shows" poll 20 shown 0
  # The page's refresh is due after 1 s; followed, it would show followed.html's dark band.
  followed_page_shown() { [ "$(dark_pixels 8 408 400 100)" -ge 35000 ]; }
  check "the refresh and location= do not move the view" not poll 3 followed_page_shown
  check "its relative style sheet applies" shown 80
  check "an image outside its folder by file:// does not show" not_shown 160
  check "an image outside its folder by ../ does not show" not_shown 240
  check "a frame of a file outside its folder does not show" not_shown 320
  check "no script ran (onload, onerror, <script>, javascript: frame)" \
    [ "$(dark_pixels 8 208 400 100)" -eq 0 ]
  check "the view still shows the page" shown 0
  check "no dialog or window opened" one_window
  check "a quiet note says the page's pictures on the network are not shown" poll 5 note_shown

  press_button
  check "a press shows the shuffle, its relative image from the article's folder" \
    poll 10 shown 0 488
  check "the shuffle's image from outside the folder does not show" not_shown 160 488

  check "no connection reached the listener at 127.0.0.1:$port" [ ! -e "$work/listener.log" ]
  [ ! -e "$work/listener.log" ] || cat "$work/listener.log"
  click_left 270 330
  check "a link the user clicks is followed inside the view" poll 10 followed_page_shown
  # The user's click on a link to a file the server sends as an attachment.
  click_left $((488 + 20)) 330
  check "the clicked download link reached the server" poll 10 test -s "$work/listener.log"
  check "and the note over the right view says the download was refused" poll 10 note_shown
  more_windows() { [ "$(visible_windows)" -gt 1 ]; }
  check "the clicks open no window" not poll 2 more_windows
  local written
  written=$(files_written)
  check "no file was written but the two pages (downloads, website data, caches)" \
    [ -z "$written" ]
  [ -z "$written" ] || echo "$written"
  check "the pages folder holds only the program and its two pages" \
    [ "$(find "$app" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')" = \
      "backup.html index.html tessivane-seo " ]
  check "the program still runs" kill -0 "$pid"
  stop_program
}

run_render() {
  echo "== pages a browser shows as HTML, whatever their doctype or xmlns"
  local page
  for page in xhtml_gb2312.html xmlns_html5.html; do
    cp "$testdata/render/$page" "$work/$page"
    start_program "$app" "$work/$page"
    open_window
    check "$page: read as HTML in its encoding (mark green)" poll 20 is "$green" left_at 12 12 16
    check "$page: its Chinese text shows" poll 10 painted 2000 left_view_dark
    press_button
    check "$page: the shuffle too (mark green)" poll 10 is "$green" right_at 12 12 16
    stop_program
  done
}

run_sandbox() {
  echo "== the web process in WebKit's sandbox"
  start_program "$app"
  open_window
  poll 20 painted 10000 left_view_dark || fail "the left view paints the sample"
  check "in the sandbox, no note over the right view" not note_shown
  # One web process for each view, the right one started once the left's page is under way.
  local webs web ns
  poll 10 web_process_each || fail "the program has a web process for each view"
  webs=$(web_processes)
  [ -n "$webs" ] || return
  for web in $webs; do
    check "web process $web runs under a seccomp filter" \
      grep -qx $'Seccomp:\t2' "/proc/$web/status"
    for ns in mnt pid net uts; do
      check "web process $web has a $ns namespace of its own" \
        [ "$(readlink "/proc/$web/ns/$ns")" != "$(readlink "/proc/$pid/ns/$ns")" ]
    done
    check "the pages folder is out of web process $web's reach" \
      [ ! -e "/proc/$web/root$app/backup.html" ]
    check "the home folder is out of web process $web's reach" \
      [ ! -e "/proc/$web/root$home/output" ]
  done
  stop_program

  # In a user namespace without a mapping, bubblewrap cannot make one of its own, as where
  # unprivileged user namespaces are off; WebKit would stop the program at its first page.
  if ! bounded unshare -U true 2>/dev/null || bounded unshare -U "${bwrap_check[@]}" 2>/dev/null; then
    ! stalled || fail "bubblewrap fails in a user namespace without a mapping"
    echo "not checked: a user namespace where bubblewrap fails cannot be made here"
    return
  fi
  runner=(unshare -U)
  start_program "$app"
  runner=()
  open_window
  check "where bubblewrap cannot work, the window still shows its page" \
    poll 20 painted 10000 left_view_dark
  check "and standard error says the pages run without the sandbox" \
    grep -q "bubblewrap cannot make a sandbox here" "$home/output"
  check "and the window says so in the note over the right view" note_shown
  check "the program still runs" kill -0 "$pid"
  stop_program
  run_sandbox_failing_bwrap
}

# A bubblewrap that passes a bare sandbox but fails WebKit's takes /usr/bin/bwrap's place, where
# WebKit runs it from, in a mount namespace of the program's own: one that may not mount a new
# /proc (a container that masks it), as the web process's sandbox needs; one that fails at an
# argument only WebKit's call has, which no check can foresee.
run_sandbox_failing_bwrap() {
  if ! bounded unshare -m --propagation private mount --bind /bin/true /usr/bin/true 2>/dev/null; then
    ! stalled || fail "a mount namespace of its own is made"
    echo "not checked: a mount namespace of its own cannot be made here"
    return
  fi
  cp /usr/bin/bwrap "$work/real-bwrap"
  local refused why
  while IFS='|' read -r refused why; do
    # WebKit hands its arguments over through --args FD; they are read as bubblewrap would.
    sed -e "s|REAL|$work/real-bwrap|" -e "s|REFUSED|$refused|" -e "s|WHY|$why|" \
      >"$work/fake-bwrap" <<'END'
#!/bin/sh
arguments="$*"
[ "$1" != --args ] || arguments=$(tr '\0' ' ' <"/proc/self/fd/$2")
case " $arguments " in
  *" REFUSED "*) echo "bwrap: WHY" >&2; exit 1 ;;
esac
exec REAL "$@"
END
    chmod 755 "$work/fake-bwrap"
    runner=(unshare -m --propagation private sh -c
      "mount --bind '$work/fake-bwrap' /usr/bin/bwrap && exec \"\$0\" \"\$@\"")
    start_program "$app"
    runner=()
    open_window
    check "bubblewrap refusing $refused: the window still shows its page" \
      poll 20 painted 10000 left_view_dark
    check "bubblewrap refusing $refused: the note says pages are shown without the sandbox" \
      poll 10 note_shown
    check "bubblewrap refusing $refused: the program still runs" kill -0 "$pid"
    stop_program
  done <<'END'
--proc|Can't mount proc on /newroot/proc: Operation not permitted
--info-fd|Bad file descriptor
END
}

run_links() {
  echo "== links, the context menu and a folder beside the article's"
  start_listener
  local article="$work/folder/article" port=$listener_port
  mkdir -p "$article" "$work/folder/article-private" "$work/folder/.ssh"
  cp "$testdata/probe/images/black.png" "$article/"
  cp "$testdata/probe/images/black.png" "$work/folder/article-private/"
  cp "$testdata/probe/followed.html" "$article/"
  # What an article saved in a home folder must not show to a click: a file that is no web page (a
  # key of dark letters, which the view would show as text) and a page in a hidden folder (dark).
  for _ in $(seq 40); do printf 'M%.0s' $(seq 64); echo; done >"$article/id_rsa.txt"
  mkdir "$article/.ssh"
  echo '<body style="margin: 0; background: #000">' >"$article/.ssh/page.html"
  cat >"$article/links.html" <<PAGE
<!DOCTYPE html><html><head><style>
body { margin: 0 } a { position: absolute; display: block; width: 200px; height: 30px }
img { position: absolute; top: 0; width: 60px; height: 60px }
</style></head><body>
<img style="left: 0" src="black.png" alt="">
<img style="left: 80px" src="../article-private/black.png" alt="">
<a href="id_rsa.txt" style="left: 0; top: 100px">key</a>
<a href=".ssh/page.html" style="left: 0; top: 140px">hidden page</a>
<a href="followed.html" target="_blank" style="left: 0; top: 320px">new window</a>
<a href="http://127.0.0.1:$port/dropped.bin" style="left: 250px; top: 320px">file</a>
</body></html>
PAGE
  touch "$work/before"
  start_program "$app" "$article/links.html"
  open_window
  check "the page's own image shows" poll 20 shown 0
  check_no_note "no note before"
  check "an image of a folder beside it, named as its folder and more, does not show" not_shown 80
  # Dark letters or a dark page over the upper half of the view: either file shown.
  key_shown() { [ "$(dark_pixels 8 8 400 250)" -ge 8000 ]; }
  local link
  for link in 110 150; do
    click_left 20 "$link"
    # Shown, a key page would paint within a second, as a followed page does here.
    check "a clicked link to a file of the folder that is no page, or hidden, is not followed" \
      not poll 2 key_shown
  done
  check "the view still shows the page" shown 0
  # The context menu of a link opens at the pointer: Open Link, Open Link in New Window, then
  # its third line, 25 pixels each, where WebKit puts Download Linked File: the program drops it.
  click_left 270 330 3
  menu_open() { [ "$(visible_windows)" -eq 2 ]; }
  poll 5 menu_open || fail "the link's context menu opens"
  bounded xdotool mousemove_relative 60 66 click 1
  check "the menu's third line asks the server for nothing" not poll 3 test -e "$work/listener.log"
  # A download started there, however soon cancelled, would be told in the note.
  if unsandboxed; then
    echo "not checked: the menu's third line starts no download (the missing sandbox's note stands)"
  else
    check "the menu's third line starts no download" not note_shown
  fi
  click_left 20 330
  followed_page_shown() { [ "$(dark_pixels 8 408 400 100)" -ge 35000 ]; }
  check "a link to a new window opens in the view instead" poll 10 followed_page_shown
  check "no window opened" one_window
  local written
  written=$(files_written)
  check "the menu's download wrote no file" [ -z "$written" ]
  [ -z "$written" ] || echo "$written"
  stop_program

  echo "== a page that reloads itself"
  cat >"$article/reload.html" <<'PAGE'
<!DOCTYPE html><html><head><meta http-equiv="refresh" content="0"></head>
<body><img src="black.png" alt=""><p>reloads itself</p></body></html>
PAGE
  # Each load of the page opens its image once; inotify counts the opens.
  python3 -c '
import ctypes, os, struct, sys
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init()
libc.inotify_add_watch(fd, sys.argv[1].encode(), 0x20)  # IN_OPEN
opens = 0
open(sys.argv[2], "w").write("0")
while True:
    data = os.read(fd, 4096)
    while data:
        length = struct.unpack("iIII", data[:16])[3]
        data = data[16 + length:]
        opens += 1
    open(sys.argv[2], "w").write(str(opens))
' "$article/black.png" "$work/opens" &
  started+=("$!")
  poll 5 test -s "$work/opens" || { fail "inotify watches the image"; return; }
  start_program "$app" "$article/reload.html"
  open_window
  opened() { [ "$(cat "$work/opens")" -ge 1 ]; }
  check "the page's image is opened" poll 20 opened
  # Let reload itself, the page opens its image every few tens of milliseconds.
  reloaded() { [ "$(cat "$work/opens")" -gt 2 ]; }
  check "the page does not reload itself" not poll 3 reloaded
  echo "(its image was opened $(cat "$work/opens") times)"
  stop_program
}

case $part in
  page) run_page ;;
  links) run_links ;;
  render) run_render ;;
  sandbox) run_sandbox ;;
  *) echo "unknown part '$part'" >&2; exit 2 ;;
esac
# A stall in a step that is not checked by itself (a list of processes, say) fails the part too.
! stalled || fail "the $part part's steps after the last one named"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
