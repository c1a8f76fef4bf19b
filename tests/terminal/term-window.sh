# Sourced by the quill term window tests: a virtual X server of the test's own (so no other window test
# takes its focus or its selection), the window quill opens on it, the window's screen read back by
# selecting it whole with the mouse and asking xclip for PRIMARY, and waits for lines and for the end.
# The caller sets quill; this sets scratch, DISPLAY, pid, window, WIDTH and HEIGHT, and cleans up on exit.
fail() { echo "$*"; exit 1; }
for tool in Xvfb xdotool xclip; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done

scratch=$(mktemp -d)
pid=
xvfb=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$scratch/display")"

# open_window TITLE QUILL-TERM-ARGS...: starts quill term and finds its window by title.
open_window() {
  title=$1
  shift
  "$quill" term "$@" >"$scratch/out" 2>&1 &
  pid=$!
  window=$(timeout 10 xdotool search --sync --name "^$title\$" | head -1)
  [ -n "$window" ] || fail "no window: $(cat "$scratch/out")"
  xdotool windowmap --sync "$window" windowfocus --sync "$window" || fail "window not mapped"
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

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

# Waits for quill to end after the remote shell did; it must end with status 0.
wait_end() {
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$pid" 2>/dev/null && fail "quill still runs after the remote shell ended"
  wait "$pid"
  status=$?
  pid=
  [ "$status" = 0 ] || fail "quill ended with $status: $(cat "$scratch/out")"
}
