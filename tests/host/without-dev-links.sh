#!/usr/bin/env bash
# Runs a command as on a machine with the runtime libraries only: in a mount namespace of its own,
# every unversioned library link (lib*.so, what the development packages add) is hidden under an
# overlay of the library folder. Needs root and overlayfs; exits 77 (skipped) without them.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: without-dev-links.sh COMMAND..." >&2; exit 2; }

libs=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
if [ "${1:-}" != --inside ]; then
  if [ "$(id -u)" != 0 ] || ! unshare --mount true 2>/dev/null; then
    echo "without-dev-links.sh: needs root and mount namespaces, skipped" >&2
    exit 77
  fi
  exec unshare --mount --propagation private "$0" --inside "$@"
fi
shift

work=$(mktemp -d)
mkdir "$work/upper" "$work/work"
hidden=0
for l in "$libs"/lib*.so; do
  [ -L "$l" ] || continue
  mknod "$work/upper/${l##*/}" c 0 0 # an overlay whiteout
  hidden=$((hidden + 1))
done
if ! mount -t overlay overlay -o "lowerdir=$libs,upperdir=$work/upper,workdir=$work/work" "$libs" 2>/dev/null; then
  echo "without-dev-links.sh: no overlayfs here, skipped" >&2
  rm -rf "$work"
  exit 77
fi
for n in libwebkit2gtk-4.1.so libgtk-3.so libglib-2.0.so; do
  if [ -e "$libs/$n" ]; then echo "without-dev-links.sh: $libs/$n still visible" >&2; exit 1; fi
done
echo "without-dev-links.sh: $hidden development links hidden"
rc=0
"$@" || rc=$?
umount -l "$libs" 2>/dev/null || true
rm -rf "$work"
exit "$rc"
