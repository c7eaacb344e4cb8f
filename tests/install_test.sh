#!/bin/sh
# An install into a scratch prefix: the binaries, the data, the icon and the desktop entry in
# their places, the installed level table passing the author's check, and the installed game,
# started from a directory with no data, finding its own (and saying "File not found" once
# they are gone). The game runs headless (SDL's dummy driver, which loads no GL driver)
# for a few seconds each time.
#   install_test.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d)
elsewhere=$(mktemp -d)
trap 'rm -rf "$prefix" "$elsewhere"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for f in bin/quorvex bin/quorvex-tool share/quorvex/quorvex.lev share/quorvex/Quorvex.bsv \
         share/quorvex/quorvex.zpk share/applications/quorvex.desktop \
         share/icons/hicolor/128x128/apps/quorvex.png; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
grep -q '^Exec=quorvex$' "$prefix/share/applications/quorvex.desktop" || fail "desktop entry"
# The action that starts a game against the computer, with an option the game takes.
grep -q '^Exec=quorvex --computer 2$' "$prefix/share/applications/quorvex.desktop" ||
  fail "the desktop entry's action against the computer"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/quorvex.desktop" ||
    fail "the desktop entry is not valid"
fi
(cd "$prefix/share/quorvex" && "$prefix/bin/quorvex-tool" levels --check quorvex.lev >/dev/null) ||
  fail "the installed level table does not pass levels --check"
# Every picture the table names is there.
for p in $(tr -d '\r' <"$prefix/share/quorvex/quorvex.lev" | sed -n 's/^\([^,]*\.zpk\),.*/\1/p'); do
  [ -s "$prefix/share/quorvex/$p" ] || fail "level picture $p is not installed"
done

# Runs the installed game for a few seconds in an empty directory; its stderr.
run_game() {
  (cd "$elsewhere" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 5 "$prefix/bin/quorvex" "$@" 2>&1 >/dev/null)
}
out=$(run_game)
[ -z "$out" ] || fail "the installed game, started elsewhere, said: $out"
out=$(run_game --computer 2)
[ -z "$out" ] || fail "the installed game against the computer said: $out"
mv "$prefix/share/quorvex" "$prefix/share/elsewhere"
out=$(run_game)
case $out in
  *"File not found"*) ;;
  *) fail "without its data the installed game said: $out" ;;
esac
exit 0
