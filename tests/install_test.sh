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
  "$prefix/bin/quorvex-meet" --version | grep -q '^quorvex-meet ' || fail "quorvex-meet is not installed"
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

  # The meeting server's package: its own files, its libraries, and a unit that runs it as a
  # user made for each run, restarted when it fails.
  set -- "$scratch"/out/quorvex-meet_*.deb
  [ $# -eq 1 ] && [ -s "$1" ] || fail "cpack made no single quorvex-meet_*.deb: $*"
  meet_deb=$1
  [ "$(dpkg-deb -f "$meet_deb" Package)" = quorvex-meet ] || fail "the server's package is not named quorvex-meet"
  for library in libenet7 libwebsockets17; do
    case $(dpkg-deb -f "$meet_deb" Depends) in
      *$library*) ;;
      *) fail "quorvex-meet does not depend on $library: $(dpkg-deb -f "$meet_deb" Depends)" ;;
    esac
  done
  printf '%s\n' ./usr/bin/quorvex-meet ./usr/lib/systemd/system/quorvex-meet.service \
    ./usr/share/doc/quorvex-meet/copyright ./usr/share/man/man6/quorvex-meet.6.gz >"$scratch/expected"
  dpkg-deb -c "$meet_deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$scratch/listed"
  diff -u "$scratch/expected" "$scratch/listed" >&2 ||
    fail "quorvex-meet's files are not those expected (- expected, + in the package)"
  dpkg-deb -e "$meet_deb" "$scratch/meet-control" || fail "dpkg-deb -e failed"
  for script in postinst prerm postrm; do
    [ -x "$scratch/meet-control/$script" ] || fail "quorvex-meet has no $script"
    sh -n "$scratch/meet-control/$script" || fail "quorvex-meet's $script is not a shell script"
  done
  dpkg -x "$meet_deb" "$scratch/meet" || fail "dpkg -x failed on quorvex-meet"
  unit=$scratch/meet/usr/lib/systemd/system/quorvex-meet.service
  for line in 'DynamicUser=yes' 'Restart=on-failure' \
              'ExecStart=/usr/bin/quorvex-meet $QUORVEX_MEET_OPTIONS' 'WantedBy=multi-user.target'; do
    grep -qxF "$line" "$unit" || fail "the unit does not say $line"
  done
  if command -v systemd-analyze >/dev/null; then
    # The unit as systemd reads it, naming the unpacked binary; a word it does not know is
    # only a warning to systemd, and a fault here.
    mkdir -p "$scratch/unit"
    sed "s|/usr/bin/quorvex-meet|$scratch/meet/usr/bin/quorvex-meet|" "$unit" \
      >"$scratch/unit/quorvex-meet.service"
    systemd-analyze verify --man=no "$scratch/unit/quorvex-meet.service" >"$scratch/log" 2>&1 &&
      [ ! -s "$scratch/log" ] || { cat "$scratch/log" >&2; fail "systemd-analyze refuses the unit"; }
  fi
  gzip -dc "$scratch/meet/usr/share/man/man6/quorvex-meet.6.gz" >"$scratch/quorvex-meet.6" ||
    fail "quorvex-meet.6.gz"
  for section in SYNOPSIS '"EXIT STATUS"'; do
    grep -q "^\.SH $section\$" "$scratch/quorvex-meet.6" || fail "the man page of quorvex-meet has no $section"
  done
  # The packaged server listens, says so, and ends in order on SIGTERM.
  "$scratch/meet/usr/bin/quorvex-meet" --bind 127.0.0.1 --port 0 2>"$scratch/meet.log" &
  meet_pid=$!
  for _ in $(seq 50); do
    grep -q '^listening on port' "$scratch/meet.log" && break
    sleep 0.1
  done
  kill -TERM "$meet_pid"
  wait "$meet_pid" || fail "the packaged quorvex-meet did not end in order: $(cat "$scratch/meet.log")"
  grep -q '^listening on port [0-9]* of 127.0.0.1' "$scratch/meet.log" ||
    fail "the packaged quorvex-meet did not listen: $(cat "$scratch/meet.log")"

  desktop-file-validate "$prefix/share/applications/quorvex.desktop" >&2 ||
    fail "desktop-file-validate refuses the desktop entry"
  appstreamcli validate --no-net "$prefix/share/metainfo/org.quorvex.quorvex.metainfo.xml" \
    >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; fail "appstreamcli refuses the metainfo"; }
  # The server's page beside the game's, for the checks every page passes.
  cp "$scratch/meet/usr/share/man/man6/quorvex-meet.6.gz" "$prefix/share/man/man6/"
  pages="quorvex quorvex-tool quorvex-meet"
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
