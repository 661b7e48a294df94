#!/usr/bin/env bash
# Measures the page reader's memory and cost in one run, not part of CI:
#   the app-side process's RSS and PSS before, during and 160 s after a sweep of 10 fixture pages
#   (the helper ends itself 150 s after its last page),
#   the helper's peak (with its web-engine child processes), and the sweep's wall time.
# Targets: the app side grows by under 5 MB through a sweep and returns to within 2 MB of its idle
# size once the helper has ended.
# Usage: bench/page-reader/measure.sh [build folder]   (default build/default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
sweep=$build/bench/page-reader/page-reader-sweep
helper=$build/SkyvaneApp/PageReader/skyvane-page-reader
[ -x "$sweep" ] && [ -x "$helper" ] || { echo "build page-reader-sweep and skyvane-page-reader first" >&2; exit 2; }

# The fixture pages at the paths the platforms use (TikTok's detector reads the handle off the path).
pages=$root/tests/fixtures/pages
site=$(mktemp -d)
log=$(mktemp)
for p in whatnot-live whatnot-offline whatnot-not-found whatnot-challenge whatnot-throwing; do
  mkdir -p "$site/user/$p" && cp "$pages/$p.html" "$site/user/$p/index.html"
done
mkdir -p "$site/@kim/live" "$site/@ended/live"
cp "$pages/tiktok-live.html" "$site/@kim/live/index.html"
cp "$pages/tiktok-ended.html" "$site/@ended/live/index.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 -d "$site" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$log" "$site"' EXIT
sleep 1

base=http://127.0.0.1:$port
urls=()
for p in whatnot-live whatnot-live whatnot-throwing whatnot-challenge whatnot-offline whatnot-not-found whatnot-live; do
  urls+=("$base/user/$p/")
done
urls+=("$base/@kim/live/" "$base/@kim/live/" "$base/@ended/live/")

"$sweep" "$helper" 5 160 "${urls[@]}" >"$log" &
app=$!

# kB of Rss and Pss of one process; 0 0 once it is gone.
mem() { awk '/^Rss:/{r=$2} /^Pss:/{p=$2} END{print (r?r:0), (p?p:0)}' "/proc/$1/smaps_rollup" 2>/dev/null || echo "0 0"; }
# The process and all its descendants.
tree() { local pid; echo "$1"; for pid in $(pgrep -P "$1" || true); do tree "$pid"; done; }
# Summed Pss (kB) of the app's helper and its web-engine children.
helper_pss() {
  local total=0 pid
  for pid in $(tree $app | tail -n +2); do
    read -r _ p < <(mem "$pid"); total=$((total + p))
  done
  echo $total
}

last_rss=0 last_pss=0 idle_rss=0 idle_pss=0 peak_rss=0 peak_pss=0 helper_peak=0
while kill -0 $app 2>/dev/null; do
  read -r rss pss < <(mem $app)
  case $(tail -n1 "$log" 2>/dev/null) in
    idle) [ "$rss" -gt 0 ] && idle_rss=$rss idle_pss=$pss ;;
    sweep-start)
      [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
      [ "$pss" -gt "$peak_pss" ] && peak_pss=$pss ;;
    sweep-end*) [ "$rss" -gt 0 ] && last_rss=$rss last_pss=$pss ;;
  esac
  h=$(helper_pss); [ "$h" -gt "$helper_peak" ] && helper_peak=$h
  sleep 0.5
done
wait $app || true

cat "$log"
printf 'app idle:    RSS %6d kB  PSS %6d kB\n' "$idle_rss" "$idle_pss"
printf 'app sweep:   RSS %6d kB  PSS %6d kB  (peak; growth %d kB RSS)\n' "$peak_rss" "$peak_pss" $((peak_rss - idle_rss))
printf 'app after:   RSS %6d kB  PSS %6d kB  (160 s later; %+d kB RSS from idle)\n' "$last_rss" "$last_pss" $((last_rss - idle_rss))
printf 'helper peak: PSS %6d kB (with its web-engine processes)\n' "$helper_peak"
