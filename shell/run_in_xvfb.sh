#!/usr/bin/env bash
# Runs a command on a private Xvfb screen of 1920 x 1080 and returns its status.
set -euo pipefail

scratch=$(mktemp -d)
xvfb_pid=""
# Xvfb is asked to end, then killed if it has not within 10 s, so that a stalled server cannot
# hold the test past its own end.
cleanup() {
  if [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; then
    for _ in $(seq 200); do
      if [ ! -d "/proc/$xvfb_pid" ] || grep -q '^State:.*Z' "/proc/$xvfb_pid/status" 2>/dev/null; then
        break
      fi
      sleep 0.05
    done
    kill -KILL "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

status=0
DISPLAY=":$(head -n1 "$scratch/display")" "$@" || status=$?
exit "$status"
