#!/usr/bin/env bash
# CPU share of the idle program on a desktop: the real fennick on its own Xvfb with openbox,
# trace off, measured over SECONDS after its start-up has settled, against fennick-sim with 32
# controllers: once offline (the "Online" setting 0) and once online, polling all 32.
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS]     (defaults: build-release, 60)
#
# BUILD_DIR must hold src/fennick and tools/sim/fennick-sim (see bench/README.md).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-release}" && pwd)"
seconds="${2:-60}"
fennick="$build/src/fennick"
sim="$build/tools/sim/fennick-sim"
for exe in "$fennick" "$sim"; do
  [ -x "$exe" ] || { echo "missing $exe (build it first)"; exit 1; }
done
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

work="$(mktemp -d /tmp/fennick-idle.XXXXXX)"
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop_all EXIT

# The X server takes the first free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
  { cat "$work/openbox.log"; echo "openbox did not start"; exit 1; }
export QT_QPA_PLATFORM=xcb
unset FENNICK_TRACE

# "tid nanoseconds" of CPU time for every thread of $1 (the scheduler's own account).
thread_ns() {
  local t v
  for t in /proc/"$1"/task/*; do
    read -r v _ <"$t/schedstat" 2>/dev/null && echo "${t##*/} $v"
  done
}
# CPU nanoseconds of the threads of $1 since the snapshot $2 (threads started since count whole).
cpu_since() {
  thread_ns "$1" | awk 'NR == FNR { t0[$1] = $2; next } { sum += $2 - t0[$1] } END { print sum + 0 }' "$2" -
}
# Voluntary context switches of the main (UI) thread: how often it went to sleep.
ui_sleeps() { awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$1"/task/"$1"/status; }

# Waits until a whole second passes with less than 10 ms of CPU (the start-up is over).
settle() {
  for _ in $(seq 120); do
    thread_ns "$1" >"$work/settle"; sleep 1
    [ "$(cpu_since "$1" "$work/settle")" -lt 10000000 ] && return 0
  done
  echo "  (did not settle within 120 s)"
}

# measure NAME ONLINE: starts fennick on the simulated chain with the "Online" setting ONLINE
# and measures it.
measure() {
  local name="$1" online="$2" dir="$work/$2"
  mkdir -p "$dir/home" "$dir/config/Tarvon" "$dir/run"
  chmod 700 "$dir/run"
  printf '[Settings]\nOnline=%s\n' "$online" >"$dir/config/Tarvon/Fennick.ini"
  XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/run" FENNICK_HOME="$dir/home/" \
    FENNICK_PORTS="$work/com1" "$fennick" >"$dir/fennick.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  sleep 2
  settle "$pid"
  local sl0 cpu sl1
  thread_ns "$pid" >"$dir/cpu0"; sl0=$(ui_sleeps "$pid")
  sleep "$seconds"
  cpu=$(cpu_since "$pid" "$dir/cpu0"); sl1=$(ui_sleeps "$pid")
  kill -0 "$pid" 2>/dev/null || { echo "$name: fennick ended early"; cat "$dir/fennick.log"; return 1; }
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v n="$name" -v c="$cpu" -v w=$((sl1 - sl0)) -v s="$seconds" 'BEGIN {
    printf "%-34s %.3f %% of a core (%.1f ms CPU in %d s), UI thread %.1f wake-ups/s\n",
           n ":", c / (s * 1e7), c / 1e6, s, w / s }'
}

channels="$(seq -s, 1 32)"
"$sim" --controllers "$channels" --link "$work/com1" --log "$work/wire.log" >"$work/sim.log" 2>&1 &
simpid=$!
pids+=("$simpid")
for _ in $(seq 100); do [ -e "$work/com1" ] && break; sleep 0.1; done

measure offline 0
measure "online, 32 controllers polled" 1
kill -TERM "$simpid"
wait "$simpid" 2>/dev/null || true
# The polls (BEF_IS_ALIVE: C0+n 14) the chain received: the online run sends one every 500 ms.
polls=$(grep -cE '>> [CD][0-9A-F] 14$' "$work/wire.log" 2>/dev/null || true)
echo "polls received by the chain: ${polls:-0}"
