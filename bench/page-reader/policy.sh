#!/usr/bin/env bash
# Compares the two lifetimes of the page-reader helper over the app's Whatnot page checks, not
# part of CI: the helper ending after 60 s without a page (checks come every ~120 s, so it starts
# again for nearly every check) against the helper kept while checks keep coming (it ends after
# 150 s without a page). For 6 and 30 creators (one in six live), each run prints the CPU-seconds
# and MB-minutes (PSS) of the helper with its web-engine processes and how many helpers started.
# The runs go one after another, so that no two helpers share their libraries' pages.
#
# Full measurement (10 minutes a run, 40 minutes in all):
#   bench/page-reader/policy.sh
# Quick run (here 4 minutes a run), or another build folder:
#   bench/page-reader/policy.sh 240 [build folder]   (default build/default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-600}
build=${2:-$root/build/default}
driver=$build/bench/page-reader/page-reader-policy
helper=$build/SkyvaneApp/PageReader/skyvane-page-reader
[ -x "$driver" ] && [ -x "$helper" ] || { echo "build page-reader-policy and skyvane-page-reader first" >&2; exit 2; }

# Fixture profiles c0, c1, ... at the paths Whatnot uses; every sixth one live.
pages=$root/tests/fixtures/pages
site=$(mktemp -d)
for i in $(seq 0 29); do
  mkdir -p "$site/user/c$i"
  if [ $((i % 6)) -eq 0 ]; then
    sed "s/kim/c$i/g" "$pages/whatnot-live.html" >"$site/user/c$i/index.html"
  else
    sed "s/lee/c$i/g" "$pages/whatnot-offline.html" >"$site/user/c$i/index.html"
  fi
done
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 -d "$site" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$site"' EXIT
sleep 1

for creators in 6 30; do
  for idle in 60 150; do
    "$driver" "$helper" "http://127.0.0.1:$port" "$creators" "$seconds" "$idle"
  done
done
