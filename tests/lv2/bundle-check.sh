#!/usr/bin/env bash
# bundle-check.sh DOZU-RENDER: one product's staged LV2 bundle (ZU_PRODUCT, LV2_PATH): its Turtle
# valid against lv2-dev's schemas (sord_validate finds no error), and lilv's view of it (lv2info):
# the class, the ports a host connects (audio, the atom control ports, latency, free-wheeling,
# enable), the X11 UI and the presets.
set -euo pipefail

render=${1:?usage: bundle-check.sh DOZU-RENDER}
case "${ZU_PRODUCT:-rare}" in
  tape) name="Verdel Tape"; uri=https://zusonvel.com/plugins/verdel-tape; presets=8 ;;
  *) name="Verdel Dozu Rare"; uri=https://zusonvel.com/plugins/verdel-dozu-rare; presets=1 ;;
esac
bundle="${LV2_PATH:?}/$name.lv2"
fail() { echo "FAILED: $*" >&2; exit 1; }

# The LV2 schemas as lv2-dev installs them, and the bundle's files.
mapfile -t schemas < <(dpkg -L lv2-dev | grep '^/usr/lib/lv2/.*\.ttl$')
[ ${#schemas[@]} -gt 20 ] || fail "lv2-dev's schemas not found"
shopt -s nullglob
ttl=("$bundle"/*.ttl)
[ ${#ttl[@]} -eq 3 ] || fail "expected manifest.ttl, dsp.ttl and ui.ttl in $bundle"
validation=$(sord_validate "${schemas[@]}" "${ttl[@]}" 2>&1) || true
echo "sord_validate: $(tail -n 1 <<<"$validation")"
if grep -q '^error' <<<"$validation" || ! grep -q '^Found 0 errors' <<<"$validation"; then
  echo "$validation" | head -n 60
  fail "the Turtle does not validate"
fi

# With the LV2 specifications beside the bundle, as a system's LV2 path has them (the class).
info=$(LV2_PATH="$LV2_PATH:/usr/lib/lv2" lv2info "$uri") || fail "lv2info does not know $uri"
echo "$info" | grep -E 'Name:|Class:|Has latency|Symbol:|Designation:|X11UI|Presets' | sed 's/^[[:space:]]*/  /'
expect() { grep -qF -- "$1" <<<"$info" || fail "lv2info does not show: $1"; }
expect "Name:              $name"
expect "Bundle:            file://$(sed 's/ /%20/g' <<<"$bundle")/"
expect "Class:             Simulator"
expect "Has latency:       yes, reported by port"
expect "http://lv2plug.in/ns/extensions/ui#X11UI"
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2 in out latency freeWheeling enabled; do
  grep -qE "^[[:space:]]+Symbol:[[:space:]]+$symbol\$" <<<"$info" || fail "no port $symbol"
done
expect "Designation: http://lv2plug.in/ns/lv2core#enabled"
expect "Designation: http://lv2plug.in/ns/lv2core#latency"

# The presets: as many as the product has programs, each one the renderer knows by that name
# (Verdel Dozu Rare's single program is its "Default").
listed=$(awk '/^[[:space:]]*Presets:/ { on = 1; sub(/^[[:space:]]*Presets:[[:space:]]*/, "")
                                          if ($0 != "") print; next }
              on && /^[[:space:]]*$/ { exit }
              on { sub(/^[[:space:]]+/, ""); print }' <<<"$info")
count=$(grep -c . <<<"$listed" || true)
[ "$count" -eq "$presets" ] || fail "lv2info lists $count presets, not $presets"
while IFS= read -r p; do
  if [ "$presets" = 1 ]; then
    [ "$p" = Default ] || fail "the single preset is \"$p\""
  else
    "$render" --preset "$p" --print-latency --rate 48000 >/dev/null || fail "no factory preset \"$p\""
  fi
done <<<"$listed"
echo "bundle ok: $bundle"
