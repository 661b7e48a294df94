#!/usr/bin/env bash
# The tray app's idle cost as a user leaves it running, beside a minimal Qt tray program, in one run
# (not part of CI).
#
# Every program runs side by side in its own desktop: its own Xvfb with an XEmbed tray (trayer),
# its own private session bus with gnome-keyring, its own temporary HOME. The app is app-idle-app:
# the app's own composition with every request sent to a local server (platforms.py) that answers
# like the platforms (live and offline creators, pictures). Its Twitch, YouTube, Kick, Facebook Page
# and Whatnot seller credentials are stored in the keyring first, so the checks really run.
# Configurations, for each build: watchlists of 50, 200 and 1,000 creators, with the popover
# opened once from the tray (a click on the icon, then Escape) and never opened, and on request
# offline: credentials stored but no server answering, so every check fails; per run the
# reference program, and the same swapping its icon as the app's pulses while a creator is live
# (shown, not judged: what the pulse alone costs through Qt's tray icon). After a warm-up all are
# sampled together (sample.py), which prints each figure (min / median / max over the runs) with
# its target and exits 1 when one is missed.
#
# Usage: bench/app-idle/measure.sh [--build NAME=FOLDER]... [--seconds N] [--warmup N] [--runs N]
#                                  [--sizes "50 200 1000"] [--modes "opened never"] [--keep]
#   --build    a build folder to measure under a name (repeat to compare builds side by side, e.g.
#              --build before=/path/a --build after=/path/b); its app-idle-app and
#              app-idle-reference-tray are built first. Default: app=build/default of this tree
#   --seconds  sampling time (default 240); --warmup  seconds before sampling starts (default 40)
#   --runs     runs of every configuration, all side by side (default 3)
#   --sizes    the watchlist sizes (default "50 200 1000"; the targets name 50, 200 and 1,000)
#   --modes    any of opened, never and offline (default "opened never"; offline is shown, not judged)
#   --keep     leave the temporary homes (logs, screenshots, watchlists) in place and print where
# APP_IDLE_TRACE=1 prints each active sample (time, in or outside a turn, switches by thread).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=240 warmup=40 runs=3 sizes="50 200 1000" modes="opened never" keep=
builds=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) builds+=("$2"); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,26p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done
if [ ${#builds[@]} = 0 ]; then
  [ -f "$root/build/default/build.ninja" ] || (cd "$root" && cmake --preset default >/dev/null)
  builds=("app=$root/build/default")
fi
names=()
declare -A folder
for b in "${builds[@]}"; do
  name=${b%%=*} dir=${b#*=}
  [ -n "$name" ] && [ "$name" != "$b" ] || { echo "--build wants NAME=FOLDER, not $b" >&2; exit 2; }
  case $name in *[!A-Za-z0-9_-]*) echo "a build's name is letters, digits, - and _: $name" >&2; exit 2 ;; esac
  dir=$(cd "$dir" && pwd)
  cmake --build "$dir" -j 6 --target app-idle-app app-idle-reference-tray >/dev/null
  names+=("$name")
  folder[$name]=$dir
done
reference=${folder[${names[0]}]}/bench/app-idle/app-idle-reference-tray

work=$(mktemp -d)
pids=() sessions=()
cleanup() {
  local i
  # A desktop's bus session is its own process group: ending dbus-run-session alone leaves its bus,
  # keyring and monitor running after the bench.
  for i in "${sessions[@]}"; do kill -- "-$i" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$keep" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A watchlist of N creators spread over the seven platforms, each with a picture link, and the
# credentials that connect them: Twitch, the YouTube key, Kick, one token per Facebook Page, Whatnot.
watchlist() {
  python3 - "$1" "$2" "$3" <<'EOF'
import json, sys, uuid
n, tracking, credentials = int(sys.argv[1]), sys.argv[2], sys.argv[3]
platforms = ["twitch", "youtube", "kick", "facebook", "whatnot", "tiktok", "poshmark"]
creators, secrets = [], {
    "twitch": json.dumps({"clientID": "benchclient0123456789abcdefghij",
                          "accessToken": "benchaccess0123456789abcdefghi", "refreshToken": "benchrefresh"}),
    "youtube": "AIzaBenchKey0123456789abcdefghijklmnop", "kick": "bench-kick-token", "whatnot": "wn_bench_token"}
for i in range(n):
    p = platforms[i % len(platforms)]
    handle = {"twitch": f"streamer{i:04d}", "youtube": f"UC{i:022d}", "kick": f"kicker{i:04d}",
              "facebook": f"{100000000000000 + i}", "whatnot": f"seller{i:04d}"}.get(p, f"creator{i:04d}")
    if p == "facebook":
        secrets[f"facebook.{handle}"] = f"EAABench{i:06d}"
    creators.append({"id": str(uuid.UUID(int=i + 1)).upper(), "platform": p, "handle": handle,
                     "name": f"Creator {i:04d}", "avatarURL": f"https://images.example.com/avatar/{i}.png",
                     "notifications": True})
with open(tracking, "w") as f:
    json.dump({"creators": creators, "notifiedSessions": {}}, f)
with open(credentials, "w") as f:
    json.dump(secrets, f)
EOF
}

# One program in its own desktop: Xvfb, trayer, a private bus with gnome-keyring, the local server
# for the app (none with OFFLINE=1: its port is one nothing listens on), a dbus-monitor counting what
# reaches the keyring. Files in $work/ID.
start() {
  local id=$1 program=$2 creators=$3 extra=("${@:4}")
  local home=$work/$id
  local data="$home/data/Mossgate Applications/Skyvane"
  mkdir -p "$data" "$home/config/Mossgate Applications" "$home/run"
  chmod 700 "$home/run" "$data"
  printf '[General]\nhasOpenedSkyvane=true\n' >"$home/config/Mossgate Applications/Skyvane.conf"
  exec 3>"$home/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.1; done
  local display=:$(cat "$home/display")
  for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=$display trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    >"$home/trayer.log" 2>&1 &
  pids+=($!)
  if [ "$creators" != - ]; then
    watchlist "$creators" "$data/tracking.json" "$home/credentials.json"
    chmod 600 "$data/tracking.json"
  fi
  if [ "$creators" != - ] && [ "${OFFLINE:-0}" = 1 ]; then
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' \
      >"$home/port"
  elif [ "$creators" != - ]; then
    python3 "$here/platforms.py" "$home/port" "$home/requests.json" &
    pids+=($!)
    echo $! >"$home/server.pid"
    for _ in $(seq 50); do [ -s "$home/port" ] && break; sleep 0.1; done
  fi
  cat >"$home/inner.sh" <<'EOF'
printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
if [ -f "$HOME/credentials.json" ]; then
  "$1" --store-credentials "$HOME/credentials.json" || exit 3
fi
dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets >"$HOME/keyring.name" 2>&1
dbus-monitor --session --profile "type='method_call'" >"$HOME/monitor.log" 2>&1 &
sleep 0.5
"$@" >"$HOME/out.log" 2>&1 &
echo $! >"$HOME/pid"
wait
EOF
  DISPLAY=$display HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run \
    XDG_CACHE_HOME=$home/cache SKYVANE_BENCH_LOOPBACK_PORT=$(cat "$home/port" 2>/dev/null || echo 0) \
    setsid dbus-run-session -- bash "$home/inner.sh" "$program" "${extra[@]}" >"$home/bus.log" 2>&1 &
  pids+=($!)
  sessions+=($!)
}

# Waits for the program's icon in its tray; with "opened", clicks it, then closes the popover with
# Escape, as a user does, with a screenshot of each.
settle() {
  local id=$1 opened=$2
  local home=$work/$id display=:$(cat "$work/$1/display")
  local panel at=
  for _ in $(seq 150); do
    panel=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null | awk '/\("panel" "trayer"\)/ {print $1; exit}')
    [ -n "$panel" ] && at=$(DISPLAY=$display xwininfo -tree -id "$panel" 2>/dev/null |
      awk '/^ +0x[0-9a-f]+ .*\(".*" ".*"\)/ {split($NF, p, "+"); print p[2] + 8 "," p[3] + 8; exit}')
    [ -n "$at" ] && break
    sleep 0.2
  done
  if [ -z "$at" ]; then echo "warning: $id has no icon in its tray" >&2; return; fi
  echo "$at" >"$home/icon"
  if [ "$opened" = opened ]; then
    # The app's visible windows (its tray icon among them) before, with the popover, after Escape.
    local pid shown=() counted
    pid=$(cat "$home/pid")
    sleep 5
    for step in click escape done; do
      counted=$(DISPLAY=$display xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
      shown+=("$counted")
      case $step in
        click) DISPLAY=$display xdotool mousemove "${at%,*}" "${at#*,}" click 1; sleep 4 ;;
        escape)
          command -v import >/dev/null && DISPLAY=$display import -window root "$home/opened.png" 2>/dev/null
          DISPLAY=$display xdotool key Escape; sleep 2
          command -v import >/dev/null && DISPLAY=$display import -window root "$home/closed.png" 2>/dev/null ;;
      esac
    done
    echo "${shown[*]}" >"$home/popover"
  fi
}

# Every configuration, side by side.
subjects=()
ids=()
for run in $(seq "$runs"); do
  start "ref-$run" "$reference" -
  ids+=("ref-$run")
  subjects+=("ref-$run=reference|$run|-|-")
  start "pulsing-$run" "$reference" - --pulse
  ids+=("pulsing-$run")
  subjects+=("pulsing-$run=pulsing|$run|-|-")
  for name in "${names[@]}"; do
    for n in $sizes; do
      for mode in $modes; do
        case $mode in opened|never|offline) ;; *) echo "unknown mode: $mode" >&2; exit 2 ;; esac
        id=$name-$n-$mode-$run
        OFFLINE=$([ "$mode" = offline ] && echo 1 || echo 0) \
          start "$id" "${folder[$name]}/bench/app-idle/app-idle-app" "$n"
        ids+=("$id")
        subjects+=("$id=$name|$run|$n|$mode")
      done
    done
  done
done
for id in "${ids[@]}"; do
  for _ in $(seq 200); do [ -s "$work/$id/pid" ] && break; sleep 0.1; done
  [ -s "$work/$id/pid" ] || { echo "$id did not start" >&2; cat "$work/$id/bus.log" >&2; exit 2; }
  pids+=("$(cat "$work/$id/pid")")
done
settlers=()
for id in "${ids[@]}"; do
  case $id in *-opened-*) settle "$id" opened & ;; *) settle "$id" never & ;; esac
  settlers+=($!)
done
wait "${settlers[@]}"
echo "${#ids[@]} programs side by side; warming up ${warmup} s, then sampling ${seconds} s" >&2
sleep "$warmup"

spec=$work/subjects.tsv
: >"$spec"
for s in "${subjects[@]}"; do
  id=${s%%=*}
  printf '%s\t%s\t%s\t%s\n' "$id" "${s#*=}" "$(cat "$work/$id/pid")" "$work/$id" >>"$spec"
done
status=0
python3 "$here/sample.py" "$seconds" "$spec" || status=$?
for id in "${ids[@]}"; do
  if [ -s "$work/$id/out.log" ]; then echo "--- $id said:"; head -20 "$work/$id/out.log"; fi
done
exit $status
