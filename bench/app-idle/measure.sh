#!/usr/bin/env bash
# The tray app's idle cost beside a minimal Qt tray program, in one run (not part of CI).
# Starts Xvfb with an XEmbed tray (trayer; Qt shows its tray icon there when no StatusNotifierItem
# watcher is on the bus), then three programs side by side, each on its own private session bus with
# a Secret Service and its own temporary HOME: the reference tray program, and the app over generated
# watchlists of 0 and 50 creators (ordinary launches, page checks off; offline, their checks fail
# fast). After a warm-up it samples them (sample.py) and prints RSS, PSS, USS, CPU and wake-ups with
# the targets: RSS <= 1.6x the reference, CPU <= 0.03 %, <= 0.5 wake-ups/s outside the 10-s turn.
# Exits 1 when a target is missed.
#
# Usage: bench/app-idle/measure.sh [--seconds N] [--warmup N] [--display :N] [--opened] [--app PATH] [--keep] [build folder]
#   --seconds  sampling time (default 180); --warmup  seconds before sampling starts (default 20)
#   --display  the X display to start Xvfb on (default: the first free one)
#   --opened   open each app's popover once and close it (Escape) before the warm-up, as a user would have
#   --app      the app to measure (default: the build folder's SkyvaneApp, built first)
#   --keep     leave the temporary homes (logs, watchlists) in place and print where
# APP_IDLE_TRACE=1 prints each active sample (time, in or outside a turn, switches by thread).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=180 warmup=20 display= keep= opened= app= build=$root/build/default
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --opened) opened=1; shift ;;
    --app) app=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done

if [ ! -f "$build/build.ninja" ] && [ "$build" = "$root/build/default" ]; then
  (cd "$root" && cmake --preset default >/dev/null)
fi
if [ -z "$app" ]; then
  cmake --build "$build" -j 8 --target SkyvaneApp app-idle-reference-tray >/dev/null
  app=$build/SkyvaneApp/Shell/SkyvaneApp
else
  cmake --build "$build" -j 8 --target app-idle-reference-tray >/dev/null
fi
reference=$build/bench/app-idle/app-idle-reference-tray

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$keep" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The X server and the tray.
if [ -n "$display" ]; then
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
else
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=:$(cat "$work/display")
fi
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
sleep 1

# A generated watchlist of N creators spread over the seven platforms, each with a picture link.
watchlist() {
  python3 - "$1" <<'EOF'
import json, sys, uuid
n = int(sys.argv[1])
platforms = ["twitch", "youtube", "kick", "facebook", "whatnot", "tiktok", "poshmark"]
creators = []
for i in range(n):
    p = platforms[i % len(platforms)]
    handle = f"{i}" * 10 if p == "facebook" else f"creator{i:03d}"
    creators.append({"id": str(uuid.UUID(int=i + 1)).upper(), "platform": p, "handle": handle[:15],
                     "name": f"Creator {i:03d}", "avatarURL": f"https://images.example.com/avatar/{i}.png",
                     "notifications": True})
print(json.dumps({"creators": creators, "notifiedSessions": {}}))
EOF
}

# One program on its own private bus, with a Secret Service, in its own HOME; its pid in $1.pid.
start() {
  local name=$1; shift
  local home=$work/$name
  mkdir -p "$home/data/Mossgate Applications/Skyvane" "$home/config/Mossgate Applications" "$home/run"
  chmod 700 "$home/run" "$home/data/Mossgate Applications/Skyvane"
  printf '[General]\nhasOpenedSkyvane=true\n' >"$home/config/Mossgate Applications/Skyvane.conf"
  cat >"$home/inner.sh" <<'EOF'
printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
"$@" >"$HOME/out.log" 2>&1 &
echo $! >"$HOME/pid"
wait
EOF
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run \
    XDG_CACHE_HOME=$home/cache dbus-run-session -- bash "$home/inner.sh" "$@" >"$home/bus.log" 2>&1 &
  pids+=($!)
}

start reference "$reference"
for n in 0 50; do
  mkdir -p "$work/app-$n/data/Mossgate Applications/Skyvane"
  watchlist "$n" >"$work/app-$n/data/Mossgate Applications/Skyvane/tracking.json"
  chmod 600 "$work/app-$n/data/Mossgate Applications/Skyvane/tracking.json"
  start "app-$n" "$app"
done

for name in reference app-0 app-50; do
  for _ in $(seq 100); do [ -s "$work/$name/pid" ] && break; sleep 0.1; done
  [ -s "$work/$name/pid" ] || { echo "$name did not start" >&2; cat "$work/$name/bus.log" >&2; exit 2; }
  pids+=("$(cat "$work/$name/pid")")
done
sleep 3
# Each program's icon must sit in the tray, or it is not measured as a tray program.
panel=$(xwininfo -root -tree | awk '/\("panel" "trayer"\)/ {print $1; exit}')
icons=$(xwininfo -tree -id "$panel" 2>/dev/null | grep -c '("SkyvaneApp" \|("app-idle-reference-tray" ' || true)
[ "$icons" = 3 ] || echo "warning: $icons of the 3 tray icons are in the tray" >&2
if [ -n "$opened" ]; then
  # The apps' icons, by their absolute position in the tray: click each, then Escape closes its popover.
  for at in $(xwininfo -tree -id "$panel" | awk '/\("SkyvaneApp" / {split($NF, p, "+"); print p[2] + 8 "," p[3] + 8}'); do
    xdotool mousemove "${at%,*}" "${at#*,}" click 1
    sleep 2
    xdotool key Escape
    sleep 1
  done
fi
echo "display $DISPLAY; warming up ${warmup} s, then sampling ${seconds} s" >&2
sleep "$warmup"

status=0
python3 "$here/sample.py" "$seconds" reference="$(cat "$work/reference/pid")" \
  "app, 0 creators=$(cat "$work/app-0/pid")" "app, 50 creators=$(cat "$work/app-50/pid")" || status=$?
for name in app-0 app-50; do
  [ -s "$work/$name/out.log" ] && { echo "--- $name said:"; cat "$work/$name/out.log"; }
done
exit $status
