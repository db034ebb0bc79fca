#!/usr/bin/env bash
# scripts/demo and scripts/uninstall in a home folder other than the one the build was configured
# in (the build is reused through ZU_BUILD_DIR): everything lands in the run's own HOME and
# XDG_DATA_HOME, the demo render plays from there, uninstall --purge leaves none of it, and of what
# the set-up left it only names the parts without a terminal, and removes those answered yes on one.
#   demo-home.sh BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "$1")
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
files() { (cd "$t" && find home data \( -type f -o -type l \) | LC_ALL=C sort); }

# The set-up's cache and ccache stay the machine's own (nothing is fetched or compiled again).
export VERDEL_CACHE=${VERDEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/verdel-dozu-rare}
export CCACHE_DIR=${CCACHE_DIR:-$(ccache --get-config cache_dir)}
build_home=$HOME
export HOME="$t/home" XDG_DATA_HOME="$t/data" npm_config_cache="$t/npm"
unset XDG_CONFIG_HOME XDG_CACHE_HOME
mkdir -p "$HOME" "$XDG_DATA_HOME"

out=$(ZU_BUILD_DIR="$build" "$here/scripts/demo" 2>&1) || fail "scripts/demo failed: $out"

# It names this run's folders, never the home the build was configured in, and the files are there.
grep -qF "VST3 bundle:  $HOME/.vst3/Verdel Tape.vst3" <<<"$out" || fail "no VST3 bundle named: $out"
# (A rebuild's lines may name the JUCE tree and the caches, which stay in the build's home.)
if grep -F "$build_home/" <<<"$out" | grep -vF "$build_home/.cache/"; then
  fail "a path in the build's home: $out"
fi
for f in "$HOME/.vst3/Verdel Dozu Rare.vst3/Contents/x86_64-linux/Verdel Dozu Rare.so" \
         "$HOME/.vst3/Verdel Tape.vst3/Contents/x86_64-linux/Verdel Tape.so" \
         "$HOME/.local/bin/Verdel Dozu Rare" "$HOME/.local/bin/Verdel Tape" "$HOME/.local/bin/dozu-render" \
         "$HOME/.local/bin/verdel-dozu-rare" "$HOME/.local/bin/verdel-tape" \
         "$XDG_DATA_HOME/man/man1/dozu-render.1" \
         "$XDG_DATA_HOME/verdel-dozu-rare/page/index.html" "$XDG_DATA_HOME/verdel-tape/page/index.html" \
         "$XDG_DATA_HOME/applications/verdel-dozu-rare.desktop" "$XDG_DATA_HOME/applications/verdel-tape.desktop"; do
  [ -e "$f" ] || fail "not installed: $f"
done
# LV2 bundles, where the build makes them, go to ~/.lv2 too.
for b in "$build"/*_artefacts/Release/LV2/*.lv2; do
  [ -d "$b" ] || continue
  [ -d "$HOME/.lv2/${b##*/}" ] || fail "LV2 bundle not installed: ${b##*/}"
done
wav="$XDG_DATA_HOME/verdel-dozu-rare/drum-loop.wav"
[ "$(head -c 4 "$wav")" = RIFF ] && [ "$(stat -c %s "$wav")" -gt 100000 ] || fail "no demo render in $wav"

# Run again over the first install: the same files, nothing left over from before.
before=$(files)
ZU_BUILD_DIR="$build" "$here/scripts/demo" >/dev/null 2>&1 || fail "scripts/demo failed the second time"
[ "$(files)" = "$before" ] || fail "a second demo changed the files: $(diff <(echo "$before") <(files) || true)"

# Uninstall --purge without a terminal: none of our files left, the set-up's parts only named.
out=$("$here/scripts/uninstall" --purge </dev/null)
left=$(files)
[ -z "$left" ] || fail "left after uninstall --purge: $left"
grep -q "Left by the set-up: the set-up's cache.*to remove: rm -rf -- $VERDEL_CACHE" <<<"$out" ||
  fail "the set-up's cache is not named: $out"
[ -d "$VERDEL_CACHE" ] || fail "the set-up's cache was removed without asking"

# On a terminal each part is asked for: yes to the three caches (stand-ins here), no to the apt
# entry, which must then be the last question.
export VERDEL_CACHE="$t/cache" CCACHE_DIR="$t/ccache" npm_config_cache="$t/npm"
mkdir -p "$VERDEL_CACHE/juce" "$CCACHE_DIR/0" "$npm_config_cache/_cacache"
: >"$VERDEL_CACHE/juce/CMakeLists.txt"
: >"$CCACHE_DIR/0/stats"
: >"$npm_config_cache/_cacache/index"
listed=$("$here/scripts/uninstall" --purge </dev/null | grep '^Left by the set-up')
[ "$(grep -c . <<<"$listed")" -ge 3 ] || fail "not every cache is named: $listed"
if [ "$(grep -c . <<<"$listed")" -gt 3 ]; then
  tail -n 1 <<<"$listed" | grep -q "apt entry" || fail "the apt entry is not the last question: $listed"
fi
out=$(printf 'y\ny\ny\nn\n' | script -qec "$(printf %q "$here/scripts/uninstall") --purge" /dev/null)
for d in "$VERDEL_CACHE" "$CCACHE_DIR" "$npm_config_cache"; do
  [ ! -e "$d" ] || fail "answered yes, still there: $d ($out)"
done
grep -q "Remove the set-up's cache" <<<"$out" || fail "no question on a terminal: $out"
echo "demo and uninstall in another home: as expected"
