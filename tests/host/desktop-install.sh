#!/usr/bin/env bash
# scripts/desktop and scripts/uninstall in a home folder of their own: the command names, menu
# entries (as desktop-file-validate reads them) and icons of both programs, the PATH hint,
# uninstall removing everything scripts/demo installs and nothing of the user's, and --purge
# also the folders the programs make when they run.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
export HOME="$t/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
fail() { echo "FAIL: $*" >&2; exit 1; }
files() { (cd "$HOME" && find . \( -type f -o -type l \) | LC_ALL=C sort); }

command -v desktop-file-validate >/dev/null ||
  fail "desktop-file-validate missing (scripts/setup installs desktop-file-utils)"

# What the other steps of scripts/demo install, as stand-ins: the bundles, the programs (each
# says its name), the renderer and its manual page, the page copies and the demo render.
programs=("Verdel Dozu Rare" "Verdel Tape")
commands=(verdel-dozu-rare verdel-tape)
mkdir -p "$HOME/.local/bin" "$HOME/.local/share/man/man1"
for i in 0 1; do
  name=${programs[$i]}
  mkdir -p "$HOME/.vst3/$name.vst3/Contents/x86_64-linux" "$HOME/.local/share/${commands[$i]}/page"
  : >"$HOME/.vst3/$name.vst3/Contents/x86_64-linux/$name.so"
  : >"$HOME/.local/share/${commands[$i]}/page/index.html"
  printf '#!/bin/sh\necho "%s"\n' "$name" >"$HOME/.local/bin/$name"
  chmod +x "$HOME/.local/bin/$name"
done
: >"$HOME/.local/share/verdel-dozu-rare/drum-loop.wav"
: >"$HOME/.local/bin/dozu-render"
: >"$HOME/.local/share/man/man1/dozu-render.1"

# The user's own files, next to ours: they must stay.
mkdir -p "$HOME/.config" "$HOME/.local/share/applications" "$HOME/.cache/other"
echo mine >"$HOME/.config/other.settings"
echo mine >"$HOME/.local/bin/my-tool"
echo mine >"$HOME/.local/share/applications/my-tool.desktop"
echo mine >"$HOME/.cache/other/file"
mine=$(cd "$HOME" && printf '%s\n' ./.cache/other/file ./.config/other.settings ./.local/bin/my-tool \
  ./.local/share/applications/my-tool.desktop | LC_ALL=C sort)

# Without ~/.local/bin on the PATH the script says so and how to add it; with it, it does not.
out=$(PATH=/usr/bin:/bin "$here/scripts/desktop")
grep -q "$HOME/.local/bin is not on your PATH" <<<"$out" || fail "no PATH hint: $out"
grep -q 'export PATH="$HOME/.local/bin:$PATH"' <<<"$out" || fail "the hint does not say how: $out"
out=$(PATH="$HOME/.local/bin:/usr/bin:/bin" "$here/scripts/desktop")
if grep -q "not on your PATH" <<<"$out"; then fail "a PATH hint although the folder is on the PATH"; fi

for i in 0 1; do
  name=${programs[$i]} c=${commands[$i]}
  entry="$HOME/.local/share/applications/$c.desktop"
  [ -L "$HOME/.local/bin/$c" ] || fail "no command $c"
  [ "$(PATH="$HOME/.local/bin:/usr/bin:/bin" "$c")" = "$name" ] || fail "$c does not start $name"
  [ -f "$entry" ] || fail "no menu entry for $name"
  desktop-file-validate "$entry" || fail "$entry does not validate"
  grep -qx "Name=$name" "$entry" || fail "$entry: Name"
  grep -qx "Exec=\"$HOME/.local/bin/$c\"" "$entry" || fail "$entry: Exec"
  grep -qx "Icon=$c" "$entry" || fail "$entry: Icon"
  grep -q "<svg" "$HOME/.local/share/icons/hicolor/scalable/apps/$c.svg" || fail "no icon for $name"
done

# Programs that ran made these.
for name in "${programs[@]}"; do
  echo '<PROPERTIES/>' >"$HOME/.config/$name.settings"
  mkdir -p "$HOME/.local/share/$name/storage" "$HOME/.cache/$name/WebKitCache"
  : >"$HOME/.local/share/$name/storage/db"
  : >"$HOME/.cache/$name/WebKitCache/entry"
done
mkdir -p "$HOME/.config/Zu Sonvel/WebView/VerdelDozuRare-dpi0"
: >"$HOME/.config/Zu Sonvel/WebView/VerdelDozuRare-dpi0/state"
made=$(cd "$HOME" && find "./.config/Zu Sonvel" ./.config/Verdel* ./.local/share/Verdel* ./.cache/Verdel* -type f |
  LC_ALL=C sort)

out=$("$here/scripts/uninstall")
left=$(files)
expected=$(printf '%s\n%s\n' "$mine" "$made" | LC_ALL=C sort)
[ "$left" = "$expected" ] || fail "after uninstall: $(diff <(echo "$expected") <(echo "$left") || true)"
grep -q -- "--purge" <<<"$out" || fail "uninstall does not say that the settings are kept"

"$here/scripts/uninstall" --purge >/dev/null
left=$(files)
[ "$left" = "$mine" ] || fail "after uninstall --purge: $(diff <(echo "$mine") <(echo "$left") || true)"
[ ! -e "$HOME/.config/Zu Sonvel" ] || fail "the web view's folder stays"

# Twice is harmless; a wrong option is refused.
"$here/scripts/uninstall" --purge >/dev/null
if "$here/scripts/uninstall" --everything 2>/dev/null; then fail "an unknown option was taken"; fi
echo "desktop entries, icons, command names, uninstall and purge: as expected"
