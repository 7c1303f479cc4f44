# shellcheck shell=bash
# Helpers for the scripts that drive the built program under X as a person would. Sourced with
# $sample set: the built-in sample as the build writes it (BUILD_DIR/sample.html). Makes $work, a
# scratch folder removed on exit, and $work/blocks/1..$n, the sample's blocks.

export LC_ALL=C.UTF-8

work=$(mktemp -d)
chmod 755 "$work"
started=()
outputs=()
cleanup() {
  local status=$?
  if [ "$status" -ne 0 ]; then  # the programs' own words, for a failure read from the log alone
    for output in "${outputs[@]}"; do
      echo "--- standard output and error of the program started from ${output%%|*}:"
      cat "${output#*|}" 2>/dev/null || true
    done
  fi
  for pid in "${started[@]}"; do pkill -KILL -P "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do reap "$pid" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The longest one X query, screenshot or wait for a killed process may take, however loaded the
# machine. A call that takes longer has stalled: the test names the step and what it waited for,
# and stops there rather than run into CTest's timeout.
stall_seconds=15

# bounded COMMAND...: runs COMMAND for $stall_seconds at most. One that takes longer is killed
# and its stall noted in $work/stalled, which fails the step that ran it (see check and fail).
bounded() {
  local status=0
  timeout -k 2 "$stall_seconds" "$@" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    note_stall "'$*' gave no answer in $stall_seconds s"
  fi
  return "$status"
}
# Said on standard error at once, as a stall may come inside a $(...) whose output is read.
note_stall() {
  echo "stalled: $1" >&2
  echo "$1" >>"$work/stalled"
}
stalled() { [ -s "$work/stalled" ]; }

failed=0
passed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
# A failure after a stall ends the test: every later step would wait as long again.
fail() {
  if stalled; then
    echo "FAILED: $*: stopped there, as $(head -n1 "$work/stalled")"
    exit 1
  fi
  echo "FAILED: $*"
  failed=$((failed + 1))
}
# A stall fails the step even where the command's status says otherwise ("not poll ...").
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@" && ! stalled; then pass "$what"; else fail "$what"; fi
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Polls COMMAND every 50 ms until it succeeds or SECONDS pass; gives up at once after a stall.
poll() {  # poll SECONDS COMMAND...
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    if stalled || [ "$(now_ms)" -ge "$deadline" ]; then return 1; fi
    sleep 0.05
  done
}

# The sample as the program must write it, and its blocks, which CR LF separates.
cp "${sample:?set before sourcing this file}" "$work/expected_backup.html"
mkdir "$work/blocks"
n=$(LC_ALL=C awk -v dir="$work/blocks" 'BEGIN { RS = "\r\n" } { printf "%s", $0 > (dir "/" NR) }
  END { print NR }' "$sample")

# A sanitizer build's settings go through to the program.
sanitizer_options=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  [ -z "${!name:-}" ] || sanitizer_options+=("$name=${!name}")
done

# start_program FOLDER [ARG...]: starts FOLDER's tessivane-seo with ARGs from elsewhere, with a
# home of its own and a clean environment in the locale $program_lang (C.UTF-8 unless set; our
# users run zh_CN.UTF-8, where GTK loads an input method), through "${runner[@]}" when set (as
# nobody under root, say). Sets $pid, $home and $start_ms.
runner=()
program_lang=${program_lang:-C.UTF-8}
start_program() {
  local folder=$1
  shift
  home=$(mktemp -d "$work/home.XXXX")
  chmod 700 "$home"
  [ ${#runner[@]} -eq 0 ] || chown nobody:nogroup "$home"
  # shellcheck disable=SC2034  # for the caller
  start_ms=$(now_ms)
  (cd "$work" && exec env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG="$program_lang" HOME="$home" \
    XDG_RUNTIME_DIR="$home" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
    XDG_CONFIG_HOME="$home/config" NO_AT_BRIDGE=1 "${sanitizer_options[@]}" \
    "${runner[@]}" "$folder/tessivane-seo" "$@" >"$home/output" 2>&1) &
  pid=$!
  started+=("$pid")
  outputs+=("$folder|$home/output")
}

# Kills the program and the processes it started, and collects it.
stop_program() {
  pkill -KILL -P "$pid" 2>/dev/null || true
  kill -KILL "$pid" 2>/dev/null || true
  reap "$pid" || fail "the program $pid ends once killed"
}

# Whether the process PID ($pid when not given) has ended (gone, or a zombie not yet waited for).
ended() {
  local process=${1:-$pid}
  [ ! -d "/proc/$process" ] || grep -q '^State:.*Z' "/proc/$process/status" 2>/dev/null
}

# reap PID: waits $stall_seconds at most for PID, started from here and killed, to end, and
# collects it; one still there then is noted as a stall and left.
reap() {
  local deadline=$(($(now_ms) + stall_seconds * 1000))
  # Quiet, as the shell tells of a child killed when it notices, here within the loop.
  {
    until ended "$1" || [ "$(now_ms)" -ge "$deadline" ]; do sleep 0.05; done
    ended "$1" && wait "$1"
  } 2>/dev/null && return 0
  ended "$1" && return 0  # ended with a status of its own
  note_stall "process $1 ($(grep -s '^State:' "/proc/$1/status" | tr '\t' ' ')) had not ended $stall_seconds s after it was killed"
  return 1
}

# find_window [any]: sets $win to the program's visible main window; with "any", to the first
# such window of any process (for a program started through chroot or a shell of its own). By
# class and the UTF-8 title: a program run without a locale sets no legacy WM_NAME, the only
# title xdotool's --name reads.
find_window() {
  local owner=(--pid "$pid") w
  [ "${1:-}" != any ] || owner=()
  for w in $(bounded xdotool search --onlyvisible "${owner[@]}" --classname tessivane-seo 2>/dev/null); do
    if grep -q TessivaneSEO <<<"$(bounded xprop -id "$w" -notype _NET_WM_NAME 2>/dev/null)"; then
      win=$w
      return 0
    fi
  done
  return 1
}

# Waits for the window of the program just started; a test that cannot see it ends there.
open_window() {
  poll 20 find_window || { fail "the window opens"; cat "$home/output"; exit 1; }
}

# The program's windows a person can see, one id a line; GTK's 10 x 10 helper windows for
# drag and drop stand off screen and do not count.
program_windows() {
  local w
  for w in $(bounded xdotool search --onlyvisible --pid "$pid" --name . 2>/dev/null); do
    bounded xwininfo -id "$w" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
      /Width:/ {w = $2} END {exit !(x + w > 0 && y >= 0 && w > 10)}' && echo "$w"
  done
}
visible_windows() { program_windows | wc -l; }
# Finds the program's one visible window besides $win, titled TITLE when given; sets $dialog and
# gives it the keyboard, waiting until the X server says it has it.
find_dialog() {
  dialog=$(program_windows | grep -vx "$win" | head -n1)
  [ -n "$dialog" ] || return 1
  [ $# -eq 0 ] || [ "$(bounded xprop -id "$dialog" -notype _NET_WM_NAME)" = "_NET_WM_NAME = \"$1\"" ] ||
    return 1
  bounded xdotool windowfocus --sync "$dialog"
}

# The mean colour "R,G,B" (0-255) of a square of the window: colour_at X Y SIZE.
colour_at() {
  bounded import -window "$win" "$work/shot.png" 2>/dev/null &&
    bounded convert "$work/shot.png" -crop "$3x$3+$1+$2" +repage \
      -format '%[fx:int(mean.r*255+0.5)],%[fx:int(mean.g*255+0.5)],%[fx:int(mean.b*255+0.5)]' info:
}

# Dark pixels (text) inside a rectangle of the window: dark_pixels X Y WIDTH HEIGHT.
dark_pixels() {
  bounded import -window "$win" "$work/shot.png" 2>/dev/null &&
    bounded convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -threshold 50% \
      -format '%[fx:int(w*h*(1-mean)+0.5)]' info:
}
left_view_dark() { dark_pixels 8 8 464 515; }
right_view_dark() { dark_pixels 496 8 488 515; }
painted() {  # painted MIN_PIXELS VIEW_FUNCTION
  local count
  count=$($2) && [ "$count" -ge "$1" ]
}

press_button() { bounded xdotool mousemove --window "$win" 480 542 click 1; }
focus_window() { bounded xdotool windowfocus --sync "$1"; }

# Dark pixels in the note the program draws over the foot of the right view, and in the rest of
# that view above it.
note_dark() { dark_pixels 496 463 488 60; }
above_note_dark() { dark_pixels 496 8 488 455; }
note_shown() { [ "$(note_dark)" -ge 300 ]; }
# Whether the program draws its pages without the sandbox (as in a chroot, where no user namespace
# can be made): it says so on standard error, and its note stands over the right view from the
# start until the first press or opening.
unsandboxed() { grep -q "bubblewrap cannot make a sandbox here" "$home/output"; }
# The right view before a press: blank, or blank above that note where the sandbox is missing.
right_view_blank() {
  if unsandboxed; then [ "$(above_note_dark)" -eq 0 ]; else [ "$(right_view_dark)" -eq 0 ]; fi
}
# check_no_note WHAT: no note over the right view; not checked, and said so, where the missing
# sandbox's note stands there.
check_no_note() {
  if unsandboxed; then
    echo "not checked: $1 (the pages are drawn without the sandbox here, and its note stands)"
  else
    check "$1" not note_shown
  fi
}
# Pixels of the note's pale yellow in the right view: its size, which grows with its lines.
note_area() {
  bounded import -window "$win" "$work/shot.png" 2>/dev/null &&
    bounded convert "$work/shot.png" -crop 488x515+496+8 +repage -fuzz 6% -fill white \
      -opaque 'rgb(255,250,204)' -fill black +opaque white -format '%[fx:int(w*h*mean+0.5)]' info:
}

# The order of the sample's blocks in FILE ("2143"), when FILE is exactly those blocks in some
# order; fails otherwise.
block_order() {
  local file=$1 i offsets=() order=""
  for i in $(seq "$n"); do
    offsets+=("$(LC_ALL=C grep -boaF -f "$work/blocks/$i" "$file" | head -n1 | cut -d: -f1)")
    [ -n "${offsets[-1]}" ] || return 1
  done
  order=$(for i in $(seq "$n"); do echo "${offsets[$((i - 1))]} $i"; done | sort -n | cut -d' ' -f2 | tr -d '\n')
  cmp -s "$file" <(for ((i = 0; i < ${#order}; i++)); do cat "$work/blocks/${order:i:1}"; done) &&
    echo "$order"
}

# The program and every process below it, however deep (the web process runs under bubblewrap),
# one "PID NAME" a line.
program_tree() {
  bounded ps -e -o pid=,ppid=,comm= | awk -v root="$pid" '
    {parent[$1] = $2; name[$1] = $3}
    END {for (p in parent) {for (q = p; q in parent && q != root; q = parent[q]) {}
      if (q == root) print p, name[p]}}'
}

# The program's web processes (one for each view), one PID a line.
web_processes() { program_tree | awk '$2 == "WebKitWebProces" {print $1}'; }
# Whether each view has a web process of its own.
web_process_each() { [ "$(web_processes | wc -l)" -eq 2 ]; }

program_pss_kb() {
  local total=0 p kb
  for p in $(program_tree | cut -d' ' -f1); do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}
