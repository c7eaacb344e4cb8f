# What an installed game carries beside its binaries and data: its licences, man pages
# written from the programs' own help, the AppStream description, and `make package`'s
# Debian package made by CPack from these install rules.

# The code's licence and the glyph tables' notice, and Debian's copyright file made from
# the same two texts, so that the three never disagree.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/platform/FONT-LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
function(quorvex_copyright_text file out)
  file(READ ${file} text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  # Continuation lines start with a space; an empty line is " .".
  string(REPLACE "\n" "\n " text "${text}")
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  set(${out} " ${text}" PARENT_SCOPE)
endfunction()
quorvex_copyright_text(${PROJECT_SOURCE_DIR}/LICENSE QUORVEX_CODE_LICENSE)
quorvex_copyright_text(${PROJECT_SOURCE_DIR}/platform/FONT-LICENSE QUORVEX_FONT_LICENSE)
set(QUORVEX_COPYRIGHT ${CMAKE_BINARY_DIR}/packaging/copyright)
file(CONFIGURE OUTPUT ${QUORVEX_COPYRIGHT} @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quorvex

Files: *
Copyright: 2026 the Quorvex developers
License: Expat
@QUORVEX_CODE_LICENSE@

Files: platform/font_8x8.cpp devices/video/vga_font.cpp
Copyright: 2015-2016 VileR
License: CC-BY-SA-4.0
@QUORVEX_FONT_LICENSE@
")
install(FILES ${QUORVEX_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The man pages, from --help and --version at build time (packaging/make-man-page, help2man).
find_program(QUORVEX_HELP2MAN help2man)
if(QUORVEX_HELP2MAN)
  set(QUORVEX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
  file(MAKE_DIRECTORY ${QUORVEX_MAN_DIR})
  set(QUORVEX_MAN_PAGES)
  # Each program's page, and what it is; every page's SEE ALSO names the others.
  set(QUORVEX_MAN_PROGRAMS
      "quorvex|a two-player worm duel for one keyboard"
      "quorvex-tool|the game's own code on a virtual machine, for level authors"
      "quorvex-meet|the meeting server of Quorvex's network play")
  set(QUORVEX_MAN_NAMES)
  foreach(program_and_name ${QUORVEX_MAN_PROGRAMS})
    string(REPLACE "|" ";" parts "${program_and_name}")
    list(GET parts 0 program)
    list(APPEND QUORVEX_MAN_NAMES ${program})
  endforeach()
  foreach(program_and_name ${QUORVEX_MAN_PROGRAMS})
    string(REPLACE "|" ";" parts "${program_and_name}")
    list(GET parts 0 program)
    list(GET parts 1 name)
    set(see_also)
    foreach(other ${QUORVEX_MAN_NAMES})
      if(NOT other STREQUAL program)
        list(APPEND see_also "${other}(6)")
      endif()
    endforeach()
    add_custom_command(OUTPUT ${QUORVEX_MAN_DIR}/${program}.6.gz
      COMMAND ${PROJECT_SOURCE_DIR}/packaging/make-man-page $<TARGET_FILE:${program}> ${name}
              ${QUORVEX_MAN_DIR}/${program}.6.gz ${see_also}
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/packaging/make-man-page
      COMMENT "Writing the man page of ${program}"
      VERBATIM)
    list(APPEND QUORVEX_MAN_PAGES ${QUORVEX_MAN_DIR}/${program}.6.gz)
  endforeach()
  add_custom_target(quorvex_man_pages ALL DEPENDS ${QUORVEX_MAN_PAGES})
  # The server's page goes in the server's package.
  list(REMOVE_ITEM QUORVEX_MAN_PAGES ${QUORVEX_MAN_DIR}/quorvex-meet.6.gz)
  install(FILES ${QUORVEX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${QUORVEX_MAN_DIR}/quorvex-meet.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
    COMPONENT meet)
else()
  message(STATUS "help2man not found: no man pages (scripts/install-deps installs it)")
endif()

# The AppStream description software centres show.
configure_file(${PROJECT_SOURCE_DIR}/packaging/org.quorvex.quorvex.metainfo.xml
  ${CMAKE_BINARY_DIR}/packaging/org.quorvex.quorvex.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/org.quorvex.quorvex.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The meeting server's own: its copyright file where Debian looks for each package's, and
# the systemd unit that runs it as a user made for each run.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
install(FILES ${QUORVEX_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvex-meet
  COMPONENT meet)
set(QUORVEX_MEET_BINARY ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvex-meet)
configure_file(${PROJECT_SOURCE_DIR}/packaging/quorvex-meet/quorvex-meet.service
  ${CMAKE_BINARY_DIR}/packaging/quorvex-meet.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/quorvex-meet.service
  DESTINATION lib/systemd/system COMPONENT meet)

# `make package`: Debian packages of everything installed above, under /usr: quorvex, the
# game, and quorvex-meet, the meeting server.
set(QUORVEX_PACKAGE_MAINTAINER "The Quorvex developers <quorvex@localhost>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "the Quorvex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's summary is the first line of its description: CPack would put one summary
# before every package's description were CPACK_PACKAGE_DESCRIPTION_SUMMARY set.
set(QUORVEX_GAME_SUMMARY "two-player worm duel for one keyboard")
set(CPACK_PACKAGE_DESCRIPTION
  "Two worms move one pixel per clock tick across a 320x200 picture of 256 colours and leave
trails; a worm crashes into the border, into either trail or into the picture. Three lives
each; the last worm moving wins. Player 1 turns with A and D, player 2 with the arrow keys;
gamepads can take either side, and the keys can be chosen.
.
quorvex-tool runs the game's own code on a virtual machine, for level authors.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages, as dpkg-shlibdeps reads them from the binaries: SDL and X11 for the
# game, giflib (libgif7) and libpng for the tool's GIF and PNG files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Named as well, since network play needs ENet's library at run time whatever shlibdeps reads.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libenet7")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game meet)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME quorvex)
set(CPACK_DEBIAN_GAME_DESCRIPTION "${QUORVEX_GAME_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_MEET_PACKAGE_NAME quorvex-meet)
set(CPACK_DEBIAN_MEET_DESCRIPTION "meeting server for Quorvex's network play
A host registers with the server and is given a short code; a player or a watcher gives the
code, and the server introduces the two so that both routers open. Where they do not, it
relays the game's packets itself, over UDP (ENet) or WebSocket. One process, one thread,
bounded memory, no file; run by systemd as a user of its own.")
set(CPACK_DEBIAN_MEET_PACKAGE_DEPENDS "libenet7, libwebsockets17")
set(CPACK_DEBIAN_MEET_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/quorvex-meet/postinst
  ${PROJECT_SOURCE_DIR}/packaging/quorvex-meet/prerm ${PROJECT_SOURCE_DIR}/packaging/quorvex-meet/postrm)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
include(CPack)
