#!/bin/sh
# An install into a scratch prefix: the binaries, the data, the icon and the desktop entry in
# their places, the installed level table passing the author's check, and the installed game,
# started from a directory with no data, finding its own (and saying "File not found" once
# they are gone). The game runs headless (SDL's dummy driver, which loads no GL driver)
# for a few seconds each time.
#   install_test.sh BUILD_DIR             cmake --install into the scratch prefix
#   install_test.sh --package BUILD_DIR   the Debian package CPack makes of the same build,
#                                         its file list and fields checked, unpacked there
set -u
package=false
if [ "$1" = --package ]; then
  package=true
  shift
fi
build=$1
scratch=$(mktemp -d)
elsewhere=$(mktemp -d)
trap 'rm -rf "$scratch" "$elsewhere"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

if ! $package; then
  prefix=$scratch/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
else
  command -v dpkg-deb >/dev/null || { echo "not a Debian system: no dpkg-deb"; exit 77; }
  (cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$scratch/out" >"$scratch/log" 2>&1) ||
    { cat "$scratch/log" >&2; fail "cpack failed"; }
  set -- "$scratch"/out/quorvex_*.deb
  [ $# -eq 1 ] && [ -s "$1" ] || fail "cpack made no single quorvex_*.deb: $*"
  deb=$1
  [ "$(dpkg-deb -f "$deb" Package)" = quorvex ] || fail "the package is not named quorvex"
  [ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package is not in section games"
  case $(dpkg-deb -f "$deb" Depends) in
    *libsdl2*libx11* | *libsdl2*) ;;
    *) fail "the package does not depend on SDL: $(dpkg-deb -f "$deb" Depends)" ;;
  esac
  # quorvex-tool writes its GIFs with giflib.
  case $(dpkg-deb -f "$deb" Depends) in
    *libgif7*) ;;
    *) fail "the package does not depend on giflib: $(dpkg-deb -f "$deb" Depends)" ;;
  esac
  # Exactly these files, the data files being those the build painted (less the icon,
  # which goes where desktops look for icons).
  {
    for f in bin/quorvex bin/quorvex-tool share/applications/quorvex.desktop \
             share/doc/quorvex/LICENSE share/doc/quorvex/FONT-LICENSE \
             share/doc/quorvex/copyright share/icons/hicolor/128x128/apps/quorvex.png \
             share/man/man6/quorvex.6.gz share/man/man6/quorvex-tool.6.gz \
             share/metainfo/org.quorvex.quorvex.metainfo.xml; do
      echo "./usr/$f"
    done
    for f in $(ls "$build/data"); do
      [ "$f" = quorvex.png ] || echo "./usr/share/quorvex/$f"
    done
  } | sort >"$scratch/expected"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$scratch/listed"
  diff -u "$scratch/expected" "$scratch/listed" >&2 ||
    fail "the package's files are not those expected (- expected, + in the package)"
  dpkg -x "$deb" "$scratch/root" || fail "dpkg -x failed"
  prefix=$scratch/root/usr

  desktop-file-validate "$prefix/share/applications/quorvex.desktop" >&2 ||
    fail "desktop-file-validate refuses the desktop entry"
  appstreamcli validate --no-net "$prefix/share/metainfo/org.quorvex.quorvex.metainfo.xml" \
    >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; fail "appstreamcli refuses the metainfo"; }
  pages="quorvex quorvex-tool"
  for page in $pages; do
    gzip -dc "$prefix/share/man/man6/$page.6.gz" >"$scratch/$page.6" || fail "$page.6.gz"
    grep -q '^\.SH SYNOPSIS' "$scratch/$page.6" || fail "the man page of $page has no synopsis"
    grep -q -e '--help' -e '\\-\\-help' "$scratch/$page.6" || fail "the man page of $page lists no options"
  done
  # Each page's SEE ALSO names every other page, as man renders it.
  for page in $pages; do
    see_also=$(sed -n '/^\.SH "SEE ALSO"$/,/^\.SH /p' "$scratch/$page.6" | sed 's/\\-/-/g')
    for other in $pages; do
      [ "$other" = "$page" ] && continue
      printf '%s\n' "$see_also" | grep -q "^\.BR $other (6)" ||
        fail "the man page of $page does not name $other(6) under SEE ALSO"
    done
  done
  # The game's page says how it ends, which files it reads and writes, and what it takes
  # from the environment.
  for section in '"EXIT STATUS"' FILES ENVIRONMENT; do
    grep -q "^\.SH $section\$" "$scratch/quorvex.6" ||
      fail "the man page of quorvex has no $section section"
  done
  grep -q '^SDL_VIDEODRIVER' "$scratch/quorvex.6" || fail "the man page of quorvex names no SDL variable"
  for command in render levels run preview make-data; do
    grep -q "^\\.SS $command\$" "$scratch/quorvex-tool.6" ||
      fail "the man page of quorvex-tool does not describe its command $command"
  done
fi

for f in bin/quorvex bin/quorvex-tool share/quorvex/quorvex.lev share/quorvex/Quorvex.bsv \
         share/quorvex/quorvex.zpk share/applications/quorvex.desktop \
         share/icons/hicolor/128x128/apps/quorvex.png share/doc/quorvex/LICENSE \
         share/doc/quorvex/FONT-LICENSE; do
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
