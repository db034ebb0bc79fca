#!/usr/bin/env bash
# jalv-check.sh FACE-TOOL: Verdel Tape in jalv on a JACK server of this test's own (dummy driver):
# the console jalv makes its JACK ports and lists the eight presets; jalv.gtk3 embeds the
# plug-in's X11 UI under Xvfb, and the face tool checks the face in its window.
set -euo pipefail
face=$1
uri=https://zusonvel.com/plugins/verdel-tape
work=$(mktemp -d)
export JACK_DEFAULT_SERVER="zu-lv2-$$"
client="zu-lv2-jalv-$$"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; for f in "$work"/*.log; do echo "== $f"; tail -n 30 "$f"; done >&2; exit 1; }
# until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds or time runs out.
until_true() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# A long client timeout: on a loaded machine the server would otherwise drop a slow client.
jackd --no-realtime -t 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
until_true 30 jack_lsp >/dev/null 2>&1 || fail "the JACK server did not start"

# 1. The console jalv, its commands from a pipe kept open until the checks are done.
mkfifo "$work/commands"
jalv -x -n "$client" "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv=$!
pids+=($jalv)
exec 3>"$work/commands"
has_ports() { jack_lsp | grep -qx "$client:audio_out_2" && jack_lsp | grep -qx "$client:audio_in_1"; }
until_true 60 has_ports || fail "jalv made no JACK ports"
ports=$(jack_lsp | grep -c "^$client:" || true)
# Its output is buffered until it ends, which it does at the end of its input.
echo "presets" >&3
exec 3>&-
until_true 30 bash -c "! kill -0 $jalv 2>/dev/null" || fail "jalv did not end with its input"
[ "$(grep -c "$uri:preset[1-8] (" "$work/jalv.log")" -eq 8 ] || fail "jalv did not list the eight presets"
echo "jalv: $ports JACK ports, 8 presets"

# 2. jalv.gtk3 with the plug-in's own UI under Xvfb, the face checked in its window.
cat >"$work/ui.sh" <<UI
jalv.gtk3 -n "$client-ui" "$uri" >"$work/jalv-gtk.log" 2>&1 &
ui=\$!
rc=0
"$face" "Verdel Tape" 1180 720 "$work/face.ppm" || rc=\$?
kill \$ui 2>/dev/null
wait \$ui 2>/dev/null
exit \$rc
UI
xvfb-run -a -n $((300 + $$ % 4000)) -s "-screen 0 1920x1200x24 -nolisten tcp" bash "$work/ui.sh" ||
  fail "jalv.gtk3 did not show the face"
grep -q "UI:.*$uri:UI" "$work/jalv-gtk.log" || fail "jalv.gtk3 did not take the plug-in's UI"
echo "jalv.gtk3: the plug-in's UI shows the face"
