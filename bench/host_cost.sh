#!/usr/bin/env bash
# What the real host costs: runs the game under a virtual X server (Xvfb) once per presenter
# (auto: as a player gets it; gpu: SDL's renderer; surface: the window's surface with our own
# scaler), reaches each part of the game by keys as a player would (xdotool), and reports side
# by side the CPU time of the game's process and of the X server, as % of one core, the frames
# drawn a second, and the process against the floor: a bare thread waking once a clock tick
# (bench/floor/tick_floor.cpp), run and measured beside it in the same seconds. After the
# round, the process's resident memory and threads (/proc/PID/status). Phases:
#   menu   the main menu waiting for a key
#   round  the first seconds of a round of level 1 (nobody steers; the worms meet later)
#   melt   the long melt of the closing sequence (2,500 steps at the default 500 a second)
#   menu+c the main menu waiting for a key with --computer 2 (a computer seat watching)
# and the system calls of the game's process a tick in a round of its own (strace -f -c, as
# long, before the worms meet), with those that failed (EAGAIN, where SDL reads the X
# connection for events it has not been told of); that run keeps no frame count, whose
# writes are the bench's and not the game's.
#
# usage: bench/host_cost.sh QUORVEX_BINARY [ARGUMENTS FOR QUORVEX...]
# environment: MEASURE_SECONDS (default 4), STARTUP_SECONDS (default 12: until the main menu),
#              PRESENTERS (default "auto gpu surface"), FLOOR (the floor's binary; default
#              bench/quorvex-tick-floor beside the game's binary), BASELINE (another build's
#              game, measured the same way in the same run: before and after a change)
#
# Goals (a machine without a GPU, where auto picks the surface presenter): the process in a
# round at most 2 times the floor, at most one frame a tick; a menu waiting for a key 0
# frames and at most 1.2 times the floor, with a computer seat as without; at most 4 system
# calls a tick in a round, none failing; a melt under 5%; under 30 MB resident and at most
# 4 threads in a round, whichever presenter auto picks. The last lines give each build's
# goals as measured.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 QUORVEX_BINARY [ARGUMENTS...]" >&2
  exit 2
fi
binary=$1
shift
measure=${MEASURE_SECONDS:-4}
startup=${STARTUP_SECONDS:-12}
presenters=${PRESENTERS:-auto gpu surface}
floor_binary=${FLOOR:-$(dirname "$binary")/bench/quorvex-tick-floor}
baseline=${BASELINE:-}
if [ -n "$baseline" ] && [ ! -x "$baseline" ]; then
  echo "$0: BASELINE is no program: $baseline" >&2
  exit 2
fi
strace_binary=$(command -v strace || true)
[ -x "$floor_binary" ] || { echo "$0: no floor binary at $floor_binary (set FLOOR)" >&2; exit 2; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
floor_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$floor_pid" ] && kill "$floor_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.05
done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "$0: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

# Run time in nanoseconds of a task, from the scheduler; of a process, summed over its tasks.
task_ns() { awk '{ print $1 }' "$1/schedstat" 2>/dev/null || echo 0; }
process_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
frames() { tr -d ' ' <"$work/frames" 2>/dev/null || echo 0; }
sample() {
  echo "$(process_ns "$game_pid") $(process_ns "$floor_pid") $(process_ns "$xvfb_pid")" \
       "$(frames) $(date +%s.%N)"
}

"$floor_binary" &
floor_pid=$!

# Starts the game (the build $game) with a presenter and waits for its window.
start() {
  rm -f "$work/frames"
  local count=(--frame-count-file "$work/frames")
  [ "$counting" = yes ] || count=()
  "$game" --renderer "$1" --verbose "${count[@]}" "${@:2}" \
    >"$work/stdout" 2>"$work/stderr" &
  game_pid=$!
  window=$(timeout 20 xdotool search --sync --name '^Quorvex$' | head -1)
  if [ -z "$window" ]; then
    echo "$0: the game's window did not appear" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  sleep "$startup"
  xdotool windowfocus --sync "$window"
}

press() { xdotool key --delay 150 "$@"; }

# One row of the table: CPU shares and frames over the next MEASURE_SECONDS; the process's
# share against the floor's is kept for the goals too.
measure() {
  local before after
  before=$(sample)
  sleep "$measure"
  after=$(sample)
  awk -v p="$1" -v phase="$2" -v b="$before" -v a="$after" 'BEGIN {
    split(b, x, " "); split(a, y, " "); wall = y[5] - x[5];
    game = 100 * (y[1] - x[1]) / 1e9 / wall; floor = 100 * (y[2] - x[2]) / 1e9 / wall;
    printf "  %-15s %-6s %9.3f %9.3f %9.2f %9.2f %9.1f\n", p, phase, game, floor,
           (floor > 0 ? game / floor : 0), 100 * (y[3] - x[3]) / 1e9 / wall, (y[4] - x[4]) / wall;
  }' | tee -a "$work/table" | awk '{ print $1, $2, $5 }' >>"$work/ratios"
}

# The system calls of the game's process over the next MEASURE_SECONDS, a clock tick (65,536 /
# 1,193,180 s): all, and those that failed.
count_calls() {
  if [ -z "$strace_binary" ]; then
    echo "$1 calls - -" >>"$work/ratios"
    return
  fi
  local t0 t1
  t0=$(date +%s.%N)
  timeout -s INT "$measure" "$strace_binary" -f -c -o "$work/strace" -p "$game_pid" 2>/dev/null || true
  t1=$(date +%s.%N)
  awk -v p="$1" -v t0="$t0" -v t1="$t1" '$NF == "total" {
      calls = $4; failed = (NF == 6 ? $5 : 0); ticks = (t1 - t0) * 1193180 / 65536;
      printf "%s calls %.2f %.2f\n", p, calls / ticks, failed / ticks }' "$work/strace" >>"$work/ratios"
}

# Resident memory and threads of the game's process now.
memory() {
  awk -v p="$1" '/^VmRSS:/ { rss = $2 } /^Threads:/ { t = $2 }
    END { printf "  %-15s %6.1f MB resident, %d threads in a round\n", p, rss / 1024, t }' \
    /proc/"$game_pid"/status >>"$work/memory"
}

stop() {
  kill -TERM "$game_pid"  # a closed window: the program ends with status 0
  wait "$game_pid" || true
  game_pid=""
  grep '^quorvex: drawing with' "$work/stderr" | sed 's/^/  /' >>"$work/choices" || true
}

: >"$work/table"
: >"$work/choices"
: >"$work/memory"
: >"$work/ratios"
counting=yes
for game in "$binary" ${baseline:+"$baseline"}; do
  for presenter_name in $presenters; do
    presenter=$presenter_name
    # The baseline's rows are named for it.
    [ "$game" = "$binary" ] || presenter_name="$presenter/before"
    # The main menu, then a round of level 1: Play, then the first level.
    start "$presenter" "$@"
    measure "$presenter_name" menu
    press Return
    sleep 1
    press Return
    sleep 1.5  # the melt into the level (250 steps) and its picture
    measure "$presenter_name" round
    memory "$presenter_name"
    stop

    # The system calls of a round, from its start.
    counting=no start "$presenter" "$@"
    press Return
    sleep 1
    press Return
    sleep 1.5
    count_calls "$presenter_name"
    stop

    # The main menu with a computer seat.
    start "$presenter" --computer 2 "$@"
    measure "$presenter_name" menu+c
    stop

    # The closing sequence: Quit, a short melt, five seconds of the closing picture and a wait
    # for a key, then the long melt.
    start "$presenter" "$@"
    press Down Down Return
    sleep 7
    press space
    sleep 0.3
    measure "$presenter_name" melt
    stop
  done
done

echo "quorvex host cost: % of one core, frames a second (Xvfb 1280x1024x24, window 1280x960," \
     "$(nproc) cores, ${measure} s each)"
cat "$work/choices"
printf "  %-15s %-6s %9s %9s %9s %9s %9s\n" presenter phase process floor x_floor Xvfb frames/s
cat "$work/table"
cat "$work/memory"
echo "goals: a round <= 2 x floor, a menu <= 1.2 x floor with and without --computer 2," \
     "<= 4 system calls a tick in a round, none failing"
awk '{ key = $1 } !(key in seen) { seen[key] = 1; order[++n] = key }
  $2 == "round" { round[key] = $3 } $2 == "menu" { menu[key] = $3 } $2 == "menu+c" { menuc[key] = $3 }
  $2 == "calls" { calls[key] = $3; failed[key] = $4 }
  END { for (i = 1; i <= n; ++i) { k = order[i];
    printf "  %-15s round %5.2f x floor   menu %5.2f x   menu --computer 2 %5.2f x   %s calls a tick, %s failing\n",
           k, round[k], menu[k], menuc[k], calls[k], failed[k] } }' "$work/ratios"
