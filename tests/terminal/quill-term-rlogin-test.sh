#!/bin/sh
# quill-term-rlogin-test.sh QUILL: "quill term --rlogin" works a login on the rlogin peer in a window on
# a virtual X server of the test's own (term-window.sh): keys typed into the window with xdotool reach
# the remote shell, its output shows in the window, the remote terminal has the window's size, and
# "exit" ends quill with status 0. Exits 77 (skipped) without Xvfb, the tools or the peer.
set -u
quill=$1
port=${QS_PEER_RLOGIN_PORT:-}
user=${QS_PEER_RSH_USER:-}
[ -n "$port" ] && [ -n "$user" ] || { echo "no rlogin peer (QS_PEER_RLOGIN_PORT, QS_PEER_RSH_USER)"; exit 77; }
bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || { echo "the rlogin peer is not running"; exit 77; }
. "$(dirname "$0")/term-window.sh"

open_window "$user@127.0.0.1" --rlogin "$user@127.0.0.1" --port "$port" --cols 40 --rows 10
wait_line '^\$ *$'
xdotool type --delay 10 'echo hi; stty size'
xdotool key Return
wait_line '^hi *$'
wait_line '^10 40 *$'
xdotool type --delay 10 'exit'
xdotool key Return
wait_end
exit 0
