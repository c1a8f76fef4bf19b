#!/usr/bin/env bash
# start-inn-transit.sh DIR: a second INN, set up as INN is usually installed, where innd on the reader
# port takes 127.0.0.1 for a feed peer and greets it in transit mode (start-inn.sh DIR transit).
# PID in DIR/inn-transit.pid.
exec "$(cd "$(dirname "$0")" && pwd)/start-inn.sh" "$1" transit
