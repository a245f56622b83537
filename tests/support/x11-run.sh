#!/usr/bin/env bash
# Runs a command (a test) under a real X server with a window manager, as on a desktop: windows
# are placed, activated and given the focus by openbox, not by Qt's offscreen platform.
# Xvfb picks a display number that is free, so runs in parallel each have their own.
#   x11-run.sh COMMAND [ARGS...]
set -uo pipefail

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# waits up to ten seconds for a condition; the message names what did not come up
wait_for() {
  local what=$1; shift
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.05
  done
  echo "x11-run: $what did not come up" >&2
  cat "$work"/*.log >&2 2>/dev/null
  exit 1
}

# Xvfb writes the display it took once it accepts clients.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for "Xvfb" grep -q '^[0-9]' "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"

# openbox runs its start-up command once it manages the screen. Its own home: the user's
# settings stay out of the test.
HOME="$work" openbox --sm-disable --startup "touch $work/wm-up" >"$work/wm.log" 2>&1 &
wm_pid=$!
wait_for "openbox" test -e "$work/wm-up"

export QT_QPA_PLATFORM=xcb
"$@"
