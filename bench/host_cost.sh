#!/usr/bin/env bash
# What the real host costs while a round runs: starts the game under a virtual X server (Xvfb),
# lets it play for a while without a key pressed, and reports the CPU time of the game's
# thread (named quorvex-game), of the display thread (the main thread), of the whole process
# (the renderer's own threads included) and of the X server, and how many frames were drawn.
#
# usage: bench/host_cost.sh QUORVEX_BINARY [ARGUMENTS FOR QUORVEX...]
# environment: SECONDS_MEASURED (default 10), SETTLE_SECONDS (default 1: start-up left out)
#
# Goals: the game's thread under 1% of a core; the display thread draws at most once per clock
# tick (18.2 a second) during a round, since the screen changes only then.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 QUORVEX_BINARY [ARGUMENTS...]" >&2
  exit 2
fi
binary=$1
shift
measured=${SECONDS_MEASURED:-10}
settle=${SETTLE_SECONDS:-1}
command -v Xvfb >/dev/null || { echo "$0: Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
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

DISPLAY=":$display" QUORVEX_STATS=1 "$binary" "$@" >"$work/stdout" 2>"$work/stderr" &
game_pid=$!

game_tid=""
for _ in $(seq 200); do
  for task in /proc/"$game_pid"/task/*; do
    if [ "$(cat "$task/comm" 2>/dev/null)" = "quorvex-game" ]; then game_tid=${task##*/}; fi
  done
  [ -n "$game_tid" ] && break
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$game_tid" ]; then
  echo "$0: no thread named quorvex-game appeared" >&2
  cat "$work/stderr" >&2
  exit 1
fi

# CPU time of a task or process in clock ticks: utime + stime, the 14th and 15th fields of its
# stat line (counted after the command name, which may hold blanks).
cpu_ticks() { sed 's/^.*) //' "$1" | awk '{ print $12 + $13 }'; }
# Run time in nanoseconds from the scheduler, finer than the ticks, where the kernel keeps it.
run_ns() { if [ -r "$1/schedstat" ]; then awk '{ print $1 }' "$1/schedstat"; else echo 0; fi; }

sample() {
  echo "$(cpu_ticks /proc/"$game_pid"/task/"$game_tid"/stat) $(run_ns /proc/"$game_pid"/task/"$game_tid")" \
       "$(cpu_ticks /proc/"$game_pid"/task/"$game_pid"/stat) $(run_ns /proc/"$game_pid"/task/"$game_pid")" \
       "$(cpu_ticks /proc/"$game_pid"/stat)" "$(cpu_ticks /proc/"$xvfb_pid"/stat)" "$(date +%s.%N)"
}

sleep "$settle"
before=$(sample)
sleep "$measured"
after=$(sample)
kill -TERM "$game_pid"  # SDL turns it into a closed window: the program ends with status 0
wait "$game_pid" || true
game_pid=""

echo "quorvex host cost over ${measured} s of a round (Xvfb 1280x1024, $(nproc) cores)"
awk -v b="$before" -v a="$after" -v hz="$(getconf CLK_TCK)" 'BEGIN {
  split(b, x, " "); split(a, y, " ");
  wall = y[7] - x[7];
  printf "  wall time                %8.3f s\n", wall;
  printf "  game thread (quorvex-game) %6.2f%% of a core  (%.1f ms; scheduler: %.2f ms)\n",
         100 * (y[1] - x[1]) / hz / wall, 1000 * (y[1] - x[1]) / hz, (y[2] - x[2]) / 1e6;
  printf "  display thread (main)      %6.2f%% of a core  (%.1f ms; scheduler: %.2f ms)\n",
         100 * (y[3] - x[3]) / hz / wall, 1000 * (y[3] - x[3]) / hz, (y[4] - x[4]) / 1e6;
  printf "  whole process              %6.2f%% of a core\n", 100 * (y[5] - x[5]) / hz / wall;
  printf "  X server (Xvfb)            %6.2f%% of a core\n", 100 * (y[6] - x[6]) / hz / wall;
}'
frames=$(grep -o '[0-9]* frames drawn in [0-9.]* s' "$work/stderr" || true)
if [ -n "$frames" ]; then
  echo "$frames" | awk '{ printf "  frames drawn             %d in %.2f s: %.1f a second (clock ticks: 18.2 a second)\n", $1, $5, $1 / $5 }'
else
  echo "  frames drawn: no count on stderr" >&2
fi
