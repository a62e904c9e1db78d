#!/usr/bin/env bash
# CPU share of the idle program on a desktop: the real fennick on its own Xvfb with openbox,
# trace off, measured over SECONDS after its start-up has settled, against fennick-sim with 32
# controllers: once offline (the "Online" setting 0) and once online, polling all 32. Beside
# them, as the machine's reference, a bare loop that sleeps 100 ms at a time. Each case runs
# RUNS times (a fresh process each time, each on a simulator of its own); the summary gives
# the range. An online run whose chain answered fewer polls than one every 500 ms (the program
# never went online, stopped polling, or polled a chain that does not answer) stops the script
# with an error.
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS] [RUNS]     (defaults: build-release, 60, 3)
#
# BUILD_DIR must hold src/fennick and tools/sim/fennick-sim (see bench/README.md); a C++
# compiler (CXX, else c++) builds the helper that reads the CPU clocks. Where a figure cannot
# be measured (no CPU clock, a process that ended early) the script stops with an error.
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "$0")/.." && pwd)"
script=idle_cpu.sh
# shellcheck source=bench/desktop_cpu.bash
. "$root/bench/desktop_cpu.bash"

desktop_setup "${1:-$root/build-release}" "${2:-60}" "${3:-3}"
declare -A labels=([reference]="reference: sleep 100 ms loop" [offline]="offline"
                   [online]="online, 32 controllers polled")
for run in $(seq "$runs"); do
  reference_run "$run"
  fennick_run offline "$run" 0
  fennick_run online "$run" 1
done
summary reference offline online
