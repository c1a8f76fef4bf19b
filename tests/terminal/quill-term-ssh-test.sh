#!/bin/sh
# quill-term-ssh-test.sh QUILL: "quill term --ssh" works a shell on the test sshd in a window on a
# virtual X server of the test's own (term-window.sh): text another client put in PRIMARY is pasted
# into the shell with Shift+Insert; vttest, which asks for the device attributes and waits for them
# before it draws, shows its menu and its first test screen with nobody answering for the terminal;
# and leaving it and the shell ends quill with status 0. Exits 77 (skipped) without Xvfb, the tools,
# vttest on this machine (where the peer runs) or the peer.
set -u
quill=$1
port=${QS_PEER_SSH_PORT:-}
user=${QS_PEER_SSH_USER:-}
[ -n "$port" ] && [ -n "$user" ] || { echo "no sshd peer (QS_PEER_SSH_PORT, QS_PEER_SSH_USER)"; exit 77; }
command -v vttest >/dev/null || { echo "no vttest"; exit 77; }
bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || { echo "the sshd peer is not running"; exit 77; }
. "$(dirname "$0")/term-window.sh"

export QUILL_SSH_PASSWORD="$QS_PEER_SSH_PASSWORD"
open_window "$user@127.0.0.1" --ssh "$user@127.0.0.1" --port "$port" --cols 80 --rows 24
wait_line '\$ *$'
# One request served, then xclip ends.
printf 'echo pasted-$((6 * 7))\n' | xclip -l 1 -i -selection primary
xdotool key --window "$window" shift+Insert
wait_line '^pasted-42 *$'
xdotool type --delay 10 'vttest 24x80.80'
xdotool key Return
wait_line 'Enter choice number (0 - 12): *$'
xdotool type --delay 10 '1'
xdotool key Return
wait_line 'Push <RETURN>'
# The test's other screens, back to the menu.
for _ in $(seq 10); do
  xdotool key Return
  sleep 0.3
  screen | grep -q 'Enter choice number (0 - 12): *$' && break
done
wait_line 'Enter choice number (0 - 12): *$'
xdotool type --delay 10 '0'
xdotool key Return
wait_line '\$ *$'
xdotool type --delay 10 'exit'
xdotool key Return
wait_end
exit 0
