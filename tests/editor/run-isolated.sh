#!/usr/bin/env bash
# Runs a GUI program under a virtual display in a process group of its own, then ends the whole
# group: a web view's child process left behind by a dead parent can spin at full CPU. Fails when
# the program fails, runs longer than the limit (the group is then killed), or leaves processes
# behind.
#   run-isolated.sh <seconds> <program> [args...]
set -uo pipefail

limit=$1
shift

# A background job of a script is no group leader, so setsid makes the group in place: its id is $!.
setsid timeout -s KILL "$limit" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@" &
group=$!
wait "$group"
rc=$?
[ "$rc" = 137 ] && echo "run-isolated: over ${limit} s, the group was killed" >&2

# Whatever is left of the group gets a moment to go, then is ended and counted as a fault.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  pgrep -g "$group" >/dev/null || break
  sleep 0.2
done
if pgrep -g "$group" >/dev/null; then
  echo "run-isolated: processes left behind:" >&2
  ps -o pid,args -g "$group" >&2
  kill -KILL -- "-$group" 2>/dev/null
  [ "$rc" = 0 ] && rc=1
fi
exit "$rc"
