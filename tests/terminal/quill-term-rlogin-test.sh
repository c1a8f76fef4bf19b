#!/bin/sh
# quill-term-rlogin-test.sh QUILL: "quill term --rlogin" works a login on the rlogin peer in a window on
# a virtual X server of the test's own (so no other window test takes its focus or its selection): keys
# typed into the window with xdotool reach the remote shell, its output shows in the window (read back
# by selecting the whole window with the mouse and asking xclip for PRIMARY), the remote terminal has
# the window's size, and "exit" ends quill with status 0. Exits 77 (skipped) without Xvfb, the tools or
# the peer.
set -u
quill=$1
fail() { echo "$*"; exit 1; }
port=${QS_PEER_RLOGIN_PORT:-}
user=${QS_PEER_RSH_USER:-}
[ -n "$port" ] && [ -n "$user" ] || { echo "no rlogin peer (QS_PEER_RLOGIN_PORT, QS_PEER_RSH_USER)"; exit 77; }
for tool in Xvfb xdotool xclip; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || { echo "the rlogin peer is not running"; exit 77; }

scratch=$(mktemp -d)
pid=
xvfb=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$scratch/display")"
"$quill" term --rlogin "$user@127.0.0.1" --port "$port" --cols 40 --rows 10 >"$scratch/out" 2>&1 &
pid=$!
window=$(timeout 10 xdotool search --sync --name "^$user@127.0.0.1\$" | head -1)
[ -n "$window" ] || fail "no window: $(cat "$scratch/out")"
xdotool windowmap --sync "$window" windowfocus --sync "$window" || fail "window not mapped"
eval "$(xdotool getwindowgeometry --shell "$window")"

# The whole screen as the window shows it, one line per row.
screen() {
  xdotool mousemove --window "$window" 1 1 mousedown 1 \
    mousemove --window "$window" $((WIDTH - 2)) $((HEIGHT - 2)) mouseup 1
  sleep 0.2
  timeout 5 xclip -o -selection primary 2>/dev/null | tr -d '\r'
}
# Waits up to 10 s for a screen line matching the pattern.
wait_line() {
  for _ in $(seq 50); do
    screen >"$scratch/screen"
    grep -q "$1" "$scratch/screen" && return 0
    sleep 0.2
  done
  fail "no line matching '$1' on the screen:
$(cat "$scratch/screen")"
}

wait_line '^\$ *$'
xdotool type --delay 10 'echo hi; stty size'
xdotool key Return
wait_line '^hi *$'
wait_line '^10 40 *$'
xdotool type --delay 10 'exit'
xdotool key Return
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "quill still runs after the remote shell ended"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || fail "quill ended with $status: $(cat "$scratch/out")"
exit 0
