#!/usr/bin/env bash
# start-xvfb.sh DIR: a virtual X server (Xvfb) on display QS_PEER_DISPLAY, 24-bit colour, no access
# control beyond the local socket, for the terminal's window tests (screenshots, xdotool, xclip).
# The log lives in DIR/xvfb/, the PID in DIR/xvfb.pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/ports.sh"
dir=$1; state=$dir/xvfb; mkdir -p "$state"
number=${QS_PEER_DISPLAY#:}

Xvfb "$QS_PEER_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$state/xvfb.log" 2>&1 &
echo $! > "$dir/xvfb.pid"
for _ in $(seq 100); do
  [ -S "/tmp/.X11-unix/X$number" ] && break
  sleep 0.1
done
[ -S "/tmp/.X11-unix/X$number" ] || { echo "Xvfb did not start on $QS_PEER_DISPLAY" >&2; exit 1; }
echo "xvfb ready on $QS_PEER_DISPLAY"
