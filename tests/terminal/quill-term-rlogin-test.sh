#!/bin/sh
# quill-term-rlogin-test.sh QUILL: "quill term --rlogin" on the test display works a login on the rlogin
# peer: keys typed into the window with xdotool reach the remote shell, its output shows in the window
# (read back by selecting the whole window with the mouse and asking xclip for PRIMARY), the remote
# terminal has the window's size, and "exit" ends quill with status 0. Exits 77 (skipped) without the
# display, the tools or the peer.
set -u
quill=$1
fail() { echo "$*"; exit 1; }
display=${QS_PEER_DISPLAY:-}
port=${QS_PEER_RLOGIN_PORT:-}
user=${QS_PEER_RSH_USER:-}
[ -n "$display" ] && [ -n "$port" ] && [ -n "$user" ] || { echo "no test display or rlogin peer"; exit 77; }
[ -S "/tmp/.X11-unix/X${display#:}" ] || { echo "the test display $display is not running"; exit 77; }
command -v xdotool >/dev/null && command -v xclip >/dev/null || { echo "no xdotool or xclip"; exit 77; }
bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || { echo "the rlogin peer is not running"; exit 77; }
export DISPLAY=$display

scratch=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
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
