# The measuring part the editor benches share (bench/editor-load, the standalone; bench/ardour-editor-load,
# the plug-in in Ardour), sourced by both: a display of the run's own, the processes a program started,
# their processor time over a window and their memory, and one line of figures for a window.
# Globals the caller sets: seconds (the window), pin (a taskset command or empty), work (a folder);
# ownLabel names the root process in the report (default "program", its memory "main").

# A display of our own, numbered by the server: startDisplay [SCREEN] sets DISPLAY and xvfb.
startDisplay() {
  "${pin[@]}" Xvfb -displayfd 3 -screen 0 "${1:-1920x1080x24}" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 40); do [ -s "$work/display" ] && break; sleep 0.25; done
  [ -s "$work/display" ] || { echo "${0##*/}: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n 1 "$work/display")
  xvfb=$(pgrep -P "$xvfb" -x Xvfb || echo "$xvfb") # taskset may have started it as a child
}

# The music of the host cases: the renderer's drum loop, dry, as $work/music.raw (interleaved stereo
# 32-bit float, what build/bench/jack_play plays): makeMusic BUILD_DIR RATE.
makeMusic() {
  "$1/tape/render/dozu-render" --mix 0 -o "$work/music.wav" >/dev/null 2>&1
  sox -q "$work/music.wav" -r "$2" -c 2 -e floating-point -b 32 -t raw "$work/music.raw"
}

# Every process the program started (its descendants), as "pid name" lines.
descendants() {
  ps -e -o pid=,ppid=,comm= | awk -v root="$1" '
    { parent[$1] = $2; name[$1] = $3; for (i = 4; i <= NF; i++) name[$1] = name[$1] "_" $i }
    END {
      for (p in parent) {
        q = parent[p]
        while (q != "" && q != root && q in parent && q != 1) q = parent[q]
        if (q == root) print p, name[p]
      }
    }'
}

# A process's proportional set size in MB (its share of every page it maps).
pss() {
  awk '/^Pss:/ { printf "%.0f", $2 / 1024; found = 1 } END { if (!found) printf "-" }' \
    "/proc/$1/smaps_rollup" 2>/dev/null || echo -
}

# utime + stime of a process, all its threads; the name before them may hold spaces.
ticks() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }' || echo 0; }

# The web view's paints so far, the pixels they covered and the view's size (WebViewChild.h);
# empty before its counter started.
counts() { cat 2>/dev/null "$1/frames" || true; }

share() { awk -v d="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * d / hz / s }'; }
hz=$(getconf CLK_TCK)

# Measures one window. Sets web (the web view's share of a core), own (the program's: audio,
# bridge), child (JUCE's web-view child, part of web), xserver, fps ("-" when the counter did
# not answer), area (the share of the view a frame painted, in %: the bounds of each paint) and
# parts (per process).
measure() {
  local root=$1 home=$2
  declare -A before names
  local pid name
  while read -r pid name; do before[$pid]=$(ticks "$pid"); names[$pid]=$name; done < <(descendants "$root")
  local ownBefore xBefore countsBefore
  ownBefore=$(ticks "$root")
  xBefore=$(ticks "$xvfb")
  countsBefore=$(counts "$home")
  sleep "$seconds"
  local total=0 childTicks=0 countsAfter
  countsAfter=$(counts "$home")
  memory="${ownLabel:-main}=$(pss "$root")"
  for pid in "${!before[@]}"; do
    case ${names[$pid]} in sh | python3) ;; *) memory+=" ${names[$pid]}=$(pss "$pid")" ;; esac
  done
  xserver=$(share $(( $(ticks "$xvfb") - xBefore )))
  own=$(share $(( $(ticks "$root") - ownBefore )))
  parts=
  for pid in "${!before[@]}"; do
    local d=$(( $(ticks "$pid") - before[$pid] ))
    [ "$d" -lt 0 ] && d=0
    # The dummy device's pacers are not the web view.
    case ${names[$pid]} in sh | python3) continue ;; WebKit*) ;; *) childTicks=$((childTicks + d)) ;; esac
    total=$((total + d))
    parts+=" ${names[$pid]}=$(share "$d")"
  done
  web=$(share "$total")
  child=$(share "$childTicks")
  fps=-
  area=-
  if [ -n "$countsBefore" ] && [ -n "$countsAfter" ]; then
    read -r fps area < <(echo "$countsBefore $countsAfter" | awk -v s="$seconds" '{
      frames = $4 - $1; pixels = $5 - $2; view = $6
      printf "%.1f %s\n", frames / s, (frames > 0 && view > 0 ? sprintf("%.0f", 100 * pixels / frames / view) : "-") }')
  fi
}

# The web view's processor time per painted frame, which the machine's load moves far less.
perFrame() { awk -v w="$1" -v f="$2" 'BEGIN { if (f != "-" && f > 0) printf "%.1f", 10 * w / f; else printf "-" }'; }

report() {
  printf '%-11s web view %5.1f %% of a core at %4s frames/s (%4s ms, %3s %% of the view a frame)   X server %4.1f %%' \
    "$1" "$web" "$fps" "$(perFrame "$web" "$fps")" "$area" "$xserver"
  printf '   (%s %4.1f %%;%s; PSS MB %s)\n' "${ownLabel:-program}" "$own" "$parts" "$memory"
}
