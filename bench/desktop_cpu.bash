# What the CPU benchmarks on a desktop share (sourced by idle_cpu.sh and limiter_cpu.sh): the
# real fennick on its own Xvfb with openbox, trace off, against fennick-sim, each run a fresh
# process on a simulator of its own, beside a bare loop that sleeps 100 ms at a time as the
# machine's reference. A figure that cannot be measured (no CPU clock, a process that ended
# early, a chain that answered fewer polls than the run's length gives) stops the script with
# an error instead.
#
# The script that sources this sets `script` (its name for errors) and calls, in order:
#   desktop_setup BUILD_DIR SECONDS RUNS [TOOL...]   checks, the helper, Xvfb and openbox
#   reference_run RUN                                 the reference loop, measured
#   fennick_run CASE RUN ONLINE [SIM_ARG...]          fennick on a simulator, measured
#   summary CASE...                                   the range of each case
# with `labels[CASE]` naming each case. Before a measurement, fennick_run calls the function
# named by `on_started` (if set) with the run's folder and the program's process id; after it,
# the one named by `on_measured` (if set) with the run's folder, which may add to $run_line.

fail() { echo "$script: $*" >&2; exit 1; }

# CPU nanoseconds that process $1 has used, all its threads together, those that have ended
# too (the kernel's CPU clock of the process, read by a helper built below).
cpu_ns() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || true
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ] || fail "process $1 has ended"
  "$work/cpu_clock" "$1" || fail "cannot read the CPU clock of process $1"
}
# "tid count" of voluntary context switches for every thread of $1: how often each went to
# sleep, so how often it was woken.
thread_sleeps() {
  local t n
  for t in /proc/"$1"/task/*; do
    n=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null) || true
    [[ "$n" =~ ^[0-9]+$ ]] && echo "${t##*/} $n"
  done
  return 0
}
# Wake-ups of $1 since the snapshot file $2: "main all" (the main thread, every thread; a
# thread started since counts whole, one that ended since is lost).
sleeps_since() {
  thread_sleeps "$1" | awk -v main="$1" 'NR == FNR { s0[$1] = $2; next }
      { d = $2 - s0[$1]; all += d; if ($1 == main) { m = d; seen = 1 } }
      END { if (!seen) exit 1; print m, all }' "$2" - ||
    fail "cannot read the context switches of process $1"
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# desktop_setup BUILD_DIR SECONDS RUNS [TOOL...]: checks the arguments and the tools, builds
# the CPU clock helper, starts Xvfb and openbox; sets fennick, sim, seconds, runs, work.
desktop_setup() {
  build="$(cd "$1" && pwd)" || fail "no build folder $1"
  seconds="$2"
  runs="$3"
  shift 3
  fennick="$build/src/fennick"
  sim="$build/tools/sim/fennick-sim"
  [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || fail "SECONDS must be a whole number above 0, not \"$seconds\""
  [[ "$runs" =~ ^[1-9][0-9]*$ ]] || fail "RUNS must be a whole number above 0, not \"$runs\""
  local exe tool
  for exe in "$fennick" "$sim"; do
    [ -x "$exe" ] || fail "missing $exe (build it first)"
  done
  for tool in Xvfb openbox xprop perl "$@"; do
    command -v "$tool" >/dev/null || fail "missing $tool"
  done

  work="$(mktemp -d /tmp/fennick-bench.XXXXXX)"
  pids=()
  shown_log=""  # the log of the program being measured, shown when the script fails
  trap stop_all EXIT
  "${CXX:-c++}" -x c++ -O2 -o "$work/cpu_clock" - <<'EOF' || fail "cannot build the CPU clock helper"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
int main(int argc, char** argv)
{
    clockid_t clock{};
    timespec t{};
    const int error = argc == 2 ? clock_getcpuclockid(std::atoi(argv[1]), &clock) : EINVAL;
    if (error != 0 || clock_gettime(clock, &t) != 0) {
        std::fprintf(stderr, "cpu_clock: %s\n", std::strerror(error != 0 ? error : errno));
        return 1;
    }
    std::printf("%lld\n", t.tv_sec * 1000000000LL + t.tv_nsec);
}
EOF
  # The clock must move with work done: a busy process shows more than nothing.
  perl -e '1 for 1 .. 3e6; sleep 5' &
  local probe=$! probe_ns
  sleep 1
  probe_ns=$(cpu_ns "$probe")
  kill "$probe"; wait "$probe" 2>/dev/null || true
  [ "$probe_ns" -gt 0 ] || fail "the CPU clock of a busy process stays at 0"

  # The X server takes the first free display and writes its number to descriptor 3.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
    { cat "$work/openbox.log"; fail "openbox did not start"; }
  export QT_QPA_PLATFORM=xcb
  unset FENNICK_TRACE
}

stop_all() {
  local status=$? pid
  [ "$status" -eq 0 ] || [ -z "$shown_log" ] || cat "$shown_log" >&2
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

# Waits until the start-up is over: a whole second with less than 10 ms of CPU, or, for a
# program that keeps working ($2 = steady), two seconds in a row whose CPU differs by less
# than a fifth and 2 ms.
settle() {
  local cpu0 cpu1 last=-1 used
  cpu0=$(cpu_ns "$1")
  for _ in $(seq 120); do
    sleep 1; cpu1=$(cpu_ns "$1"); used=$((cpu1 - cpu0)); cpu0=$cpu1
    if [ "${2:-}" = steady ]; then
      [ "$last" -ge 0 ] && [ $(( used > last ? used - last : last - used )) -lt $(( 2000000 + last / 5 )) ] &&
        return 0
      last=$used
    else
      [ "$used" -lt 10000000 ] && return 0
    fi
  done
  echo "  (did not settle within 120 s)"
}

# measure CASE RUN PID [steady]: measures the settled process PID over $seconds, ends it, puts
# the run's line in $run_line and appends "CASE share wakeups" to the results; $window_start
# and $window_end are the window's edges on the clock of now_ms.
measure() {
  local case="$1" run="$2" pid="$3"
  sleep 2
  settle "$pid" "${4:-}"
  local cpu0 cpu1 snap="$work/sleeps-$case-$run" woke main all
  cpu0=$(cpu_ns "$pid"); thread_sleeps "$pid" >"$snap"
  [ -s "$snap" ] || fail "cannot read the context switches of process $pid"
  window_start=$(now_ms)
  sleep "$seconds"
  cpu1=$(cpu_ns "$pid"); woke=$(sleeps_since "$pid" "$snap"); read -r main all <<<"$woke"
  window_end=$(now_ms)
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  run_line=$(awk -v n="${labels[$case]} ($run)" -v k="$case" -v c=$((cpu1 - cpu0)) -v w="$main" -v a="$all" \
      -v s="$seconds" -v out="$work/results" 'BEGIN {
    printf "%-48s %.3f %% of a core (%.1f ms CPU in %d s), wake-ups/s: main thread %.1f, all threads %.1f\n",
           n ":", c / (s * 1e7), c / 1e6, s, w / s, a / s
    printf "%s %.6f %.3f %.3f\n", k, c / (s * 1e7), w / s, a / s >> out }')
}

# reference_run RUN: the bare loop that sleeps 100 ms at a time, measured.
reference_run() {
  perl -e 'select(undef, undef, undef, 0.1) while 1' &
  pids+=($!)
  measure reference "$1" $!
  echo "$run_line"
}

channels="$(seq -s, 1 32)"
# start_sim DIR [SIM_ARG...]: fennick-sim with 32 controllers on DIR/com1; it writes its wire
# log to DIR/wire.log when it ends. $sim_start: when it started, on the clock of now_ms.
start_sim() {
  local dir="$1"
  shift
  "$sim" --controllers "$channels" --link "$dir/com1" --log "$dir/wire.log" "$@" >"$dir/sim.log" 2>&1 &
  sim_pid=$!
  pids+=("$sim_pid")
  # The wire log's times are the simulator's milliseconds since it printed its terminal.
  for _ in $(seq 1000); do [ -s "$dir/sim.log" ] && break; sleep 0.01; done
  sim_start=$(now_ms)
  [ -e "$dir/com1" ] || { cat "$dir/sim.log"; fail "fennick-sim did not start"; }
}
stop_sim() {  # DIR: ends the simulator of DIR, whose wire log is then complete
  kill -TERM "$sim_pid"
  wait "$sim_pid" || fail "fennick-sim failed"
  [ -s "$1/wire.log" ] || fail "fennick-sim wrote no wire log"
}

# in_window DIR AWK-CONDITION: how many lines of the wire log of DIR, in the window just
# measured, meet the condition (fields: $1 time, $2 direction, $3.. the bytes).
in_window() {
  awk -v a="$((window_start - sim_start))" -v b="$((window_end - sim_start))" \
    "\$1 >= a && \$1 < b && ($2) { n++ } END { print n + 0 }" "$1/wire.log"
}

# check_polls DIR: the polls that the chain of DIR answered (BEF_ALIVE, 8n 1A s, to BEF_IS_ALIVE)
# in the window just measured, one every 500 ms expected; fewer stop the script (the program
# never went online, stopped polling, or polls a chain that does not answer). The window's
# edges are known to about 10 ms and each slot may start a little late, so one poll short, and
# one in 20 more, still count as polling.
check_polls() {
  local dir="$1" got expected
  got=$(in_window "$dir" '$2 == "<<" && $3 ~ /^[89][0-9A-F]$/ && $4 == "1A" && NF == 5')
  expected=$(( (window_end - window_start) / 500 ))
  poll_line="polls answered in the window: $got ($expected expected)"
  [ "$got" -ge $(( expected - 1 - expected / 20 )) ] ||
    fail "$poll_line: the program did not poll an answering chain all the time measured"
}

# fennick_run CASE RUN ONLINE [SIM_ARG...]: starts fennick on a simulated chain with the
# "Online" setting ONLINE and measures it (steady, not idle, when $steady is set).
fennick_run() {
  # The folder's name holds no ':' (FENNICK_PORTS separates its paths with it).
  local case="$1" run="$2" online="$3" dir="$work/${1//[^A-Za-z0-9]/_}-$2"
  shift 3
  mkdir -p "$dir/home" "$dir/config/Tarvon" "$dir/run"
  chmod 700 "$dir/run"
  printf '[Settings]\nOnline=%s\n' "$online" >"$dir/config/Tarvon/Fennick.ini"
  start_sim "$dir" "$@"
  XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/run" FENNICK_HOME="$dir/home/" \
    FENNICK_PORTS="$dir/com1" "$fennick" >"$dir/fennick.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  shown_log="$dir/fennick.log"
  [ -z "${on_started:-}" ] || "$on_started" "$dir" "$pid"
  measure "$case" "$run" "$pid" "${steady:-}"
  stop_sim "$dir"
  if [ "$online" = 1 ]; then
    check_polls "$dir"
    run_line+=$'\n'"  $poll_line"
  fi
  [ -z "${on_measured:-}" ] || "$on_measured" "$dir"
  shown_log=""
  echo "$run_line"
}

# summary CASE...: the range of each case over the runs.
summary() {
  local case
  echo
  printf '%-48s %-22s %-22s %s\n' "range over $runs runs of $seconds s" "% of a core" \
         "main thread wakes/s" "all threads wakes/s"
  for case in "$@"; do
    awk -v k="$case" -v n="${labels[$case]}" '$1 == k {
        if (!c++) { s0 = s1 = $2; w0 = w1 = $3; a0 = a1 = $4 }
        if ($2 < s0) s0 = $2; if ($2 > s1) s1 = $2; if ($3 < w0) w0 = $3; if ($3 > w1) w1 = $3
        if ($4 < a0) a0 = $4; if ($4 > a1) a1 = $4 }
      END { printf "%-48s %.3f .. %.3f         %-22s %.1f .. %.1f\n", n ":", s0, s1,
                   sprintf("%.1f .. %.1f", w0, w1), a0, a1 }' \
      "$work/results"
  done
}
