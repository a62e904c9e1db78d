#!/usr/bin/env bash
# CPU share of the program while a controller reports its limiter state many times a second:
# the real fennick online on its own Xvfb with openbox, trace off, with the limiter window and a
# program window (its overview of 32 controllers) shown, against fennick-sim with 32
# controllers, one of which (channel 1) reports RATE times a second the limiter bytes BITS in
# turn (bits 0-2 peak, 3-5 temperature). Each case is measured over SECONDS once the
# program's use of the CPU has become steady, RUNS times (a fresh process each time, each on
# a simulator of its own), beside a bare loop that sleeps 100 ms at a time as the machine's
# reference; the summary gives the ranges. A run whose chain answered fewer polls than one
# every 500 ms, or sent fewer reports than the rate gives, stops the script with an error.
#
#   bench/limiter_cpu.sh [BUILD_DIR] [SECONDS] [RUNS] [RATE:BITS...]
#
# Defaults: build-release, 30, 3, and the cases
#   100:0x3F                    every report the same: the LEDs never change
#   100:0x01,0,0,0,0,0,0,0,0,0  a peak in one report of ten: it lights 10 times a second
#   100:0x3F,0                  all six LEDs lit and dark in turn: a change at every report
#   900:0x3F,0                  the same, about as fast as the line carries reports
#
# BUILD_DIR must hold src/fennick and tools/sim/fennick-sim (see bench/README.md); xdotool
# opens the program window, and a C++ compiler (CXX, else c++) builds the helper that reads
# the CPU clocks.
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "$0")/.." && pwd)"
script=limiter_cpu.sh
# shellcheck source=bench/desktop_cpu.bash
. "$root/bench/desktop_cpu.bash"

desktop_setup "${1:-$root/build-release}" "${2:-30}" "${3:-3}" xdotool timeout
shift $(( $# < 3 ? $# : 3 ))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=("100:0x3F" "100:0x01,0,0,0,0,0,0,0,0,0" "100:0x3F,0" "900:0x3F,0")
declare -A labels=([reference]="reference: sleep 100 ms loop")
for c in "${cases[@]}"; do
  rate="${c%%:*}"
  if ! [[ "$c" == *:* && "$rate" =~ ^[1-9][0-9]*$ && "$rate" -le 1000 ]]; then
    fail "a case is RATE:BITS with RATE 1 to 1000, not \"$c\""
  fi
  labels[$c]="$rate/s of ${c#*:}"
done
# waits up to a minute for a shown window whose name matches $1; prints its id
shown_window() {
  timeout 60 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1 ||
    fail "no window \"$1\" within a minute"
}
# Once online (the limiter window is shown): Program > New, with the controllers' values.
open_program() {
  local main dialog
  shown_window '^Zelvar Peak Limiters$' >/dev/null
  main=$(shown_window '^Fennick$')
  xdotool windowactivate --sync "$main" key ctrl+n
  dialog=$(shown_window 'New Program$')
  xdotool windowactivate --sync "$dialog" key Return
  shown_window '^Fennick - \[Program1\]$' >/dev/null
}
# The limiter reports the chain sent in the window (80 17 bits, channel 1): as many as the
# rate of the case ($rate) gives, within one in 50 and two (the window's edges).
check_reports() {
  local got expected
  got=$(in_window "$1" '$2 == "<<" && $3 == "80" && $4 == "17" && NF == 5')
  expected=$(( rate * (window_end - window_start) / 1000 ))
  run_line+=$'\n'"  limiter reports sent in the window: $got ($expected expected)"
  [ "$got" -ge $(( expected - 2 - expected / 50 )) ] ||
    fail "limiter reports sent in the window: $got ($expected expected)"
}

for run in $(seq "$runs"); do
  reference_run "$run"
  for c in "${cases[@]}"; do
    rate="${c%%:*}"
    on_started=open_program on_measured=check_reports steady=steady \
      fennick_run "$c" "$run" 1 --limiter "1:${c#*:}" --limiter-rate "$rate"
  done
done
summary reference "${cases[@]}"
