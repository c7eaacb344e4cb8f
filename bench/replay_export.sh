#!/bin/sh
# The export of a whole three-round match as a GIF, on the game's own levels: records the
# match on the virtual machine as the window would (melts at 500 steps a second, no key in the
# match, so that each round ends with both worms in the border), then times
# `quorvex-tool replay --match 1` and prints the GIF's size.
#   bench/replay_export.sh [BUILD_DIR]
set -eu
build=${1:-build}
tool=$build/quorvex-tool
data=$build/data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/logs"
printf '40 key Space\n200 key Space\n400 key Enter\n600 key Enter\n3000 close\n' >"$work/keys"
"$tool" run --dir "$data" --script "$work/keys" --melt-rate 500 --record "$work/logs"
log=$(ls "$work"/logs/*.qlog)
best=
for run in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$tool" replay "$log" "$work/match.gif" --dir "$data" --match 1
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "log: $(wc -c <"$log") bytes"
echo "three-round match as a GIF: $(wc -c <"$work/match.gif") bytes, best of 5 in $best ms"
