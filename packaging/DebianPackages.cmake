# The Debian packages, one per role, from the install components:
#   library      libkavro2k1      the shared library
#   development  libkavro2k-dev   header, libkavro2k.so, kavro2k.pc
#   console      kavro-console    the operator's window
#   simulator    kavro-sim        the terminal simulator
#   ports        kavro2k-ports    the port lister (when it is in the build)
# each with its -dbgsym package of detached debugging symbols.
get_target_property(kavro2k_soversion kavro2k SOVERSION)
set(kavro_library_package libkavro2k${kavro2k_soversion})
set(kavro_debian_version ${KAVRO_DEBIAN_UPSTREAM}-${KAVRO_DEBIAN_REVISION})

set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog > ${changelog_gz}
  DEPENDS debian/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${changelog_gz})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL)
set(kavro_debian_packages)

# kavro_debian_package(COMPONENT PACKAGE SECTION DESCRIPTION): one package.
# DESCRIPTION is the synopsis line, then the extended description.
function(kavro_debian_package component package section description)
  string(TOUPPER ${component} c)
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
  set(kavro_debian_packages ${kavro_debian_packages} ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_DESCRIPTION "${description}" PARENT_SCOPE)
  # Debian's own files, for the packages only.
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright ${changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

# dpkg-shlibdeps finds libkavro2k in the build tree, not in an installed
# package, so the programs that link it name its package themselves.
function(kavro_needs_library component)
  string(TOUPPER ${component} c)
  set(depends ${CPACK_DEBIAN_${c}_PACKAGE_DEPENDS} "${kavro_library_package} (>= ${kavro_debian_version})")
  list(JOIN depends ", " depends)
  set(CPACK_DEBIAN_${c}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
endfunction()

set(kavro_about_library
"The kavro2k library drives Kavro access-control terminals on a serial line:
it opens the port by its COM number, carries each command to the addressed
terminal in a framed, checksummed exchange, repeats it safely when the line
loses it, and hands back the terminals' card, keypad and turnstile events.
Its interface is four C calls.")

kavro_debian_package(library ${kavro_library_package} libs
"communication library for Kavro access-control terminals
${kavro_about_library}

This package contains the shared library.")

kavro_debian_package(development libkavro2k-dev libdevel
"communication library for Kavro access-control terminals - development files
${kavro_about_library}

This package contains the header, the link library and the pkg-config file
(kavro2k) for building programs that use it.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${kavro_library_package} (= ${kavro_debian_version})")

if(TARGET kavro-console)
  kavro_debian_package(console kavro-console comm
"operator console for Kavro access-control terminals
In one window, whose texts are in Spanish, an operator sets up a Kavro
terminal on a serial line, sends it its configuration, display messages,
beeps and relay pulses, and watches its card and keypad events live, each
answered with a fixed reply and its digits put on the clipboard.

The console keeps its settings in sistema.ini in the working folder. The
kavro-sim package emulates terminals for trying it without hardware.")
  # The platform plugins; the SVG renderer that draws the window's icon.
  set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
  kavro_needs_library(console)
  # The window is laid out for MS Sans Serif, of which fonts-wine has a clone
  # (and Tahoma for bold text); DejaVu Sans Condensed draws it at other scales.
  set(CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS "fonts-wine, fonts-dejavu-extra")
  if(TARGET kavro2k-ports)
    string(APPEND CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS ", kavro2k-ports")
  endif()
  set(CPACK_DEBIAN_CONSOLE_PACKAGE_SUGGESTS "kavro-sim")
endif()

kavro_debian_package(simulator kavro-sim comm
"simulator of Kavro access-control terminals on a pseudo-terminal
kavro-sim emulates up to 255 Kavro terminals on one serial line: it publishes
a pseudo-terminal as a COM port for the kavro2k library, answers each command
as a terminal would and prints it, and takes card, keypad and turnstile
events from its standard input or a script. Options make terminals silent
and corrupt, cut or drop replies, to try a host under a bad line; --gui shows
the terminals in a window.

With it the operator console and programs using the library run without
hardware.")
if(KAVRO_CONSOLE)
  set(CPACK_DEBIAN_SIMULATOR_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
endif()

if(TARGET kavro2k-ports)
  # Its own folder installs it for a plain install; this puts it in its package.
  install(TARGETS kavro2k-ports RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ports EXCLUDE_FROM_ALL)
  kavro_debian_package(ports kavro2k-ports comm
"serial port lister and lasting COM numbers for the kavro2k library
kavro2k-ports lists the serial ports present, with their stable names, USB
details, driver and whether the user may open them, and maps a COM number to
a port so that the kavro2k library, and the Kavro operator console, find the
terminal's adapter across reboots and replugging. It reads the library's traces
as text; Wireshark reads them with the dissector this package installs.")
  # The trace's dissector, where Debian's Wireshark loads Lua plugins for every user.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/wireshark/kavro2k.lua
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/wireshark/plugins COMPONENT ports EXCLUDE_FROM_ALL)
  set(CPACK_DEBIAN_PORTS_PACKAGE_SUGGESTS "wireshark | tshark")
  get_target_property(ports_links kavro2k-ports LINK_LIBRARIES)
  if(kavro2k IN_LIST ports_links OR link_kavro2k IN_LIST ports_links)
    kavro_needs_library(ports)
  endif()
endif()

set(CPACK_PACKAGE_NAME kavro)
set(CPACK_PACKAGE_VENDOR "Kavro console developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SOURCE kavro)
set(CPACK_DEBIAN_PACKAGE_VERSION ${KAVRO_DEBIAN_UPSTREAM})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KAVRO_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kavro console developers <kavro-console@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the ELF files; the library's own package is found through
# the shlibs file of libkavro2k1, which the programs' packages then depend on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What CPack does otherwise than Debian is mended after it (ldconfig scripts,
# the -dbgsym packages).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/DebianPostBuild.cmake)
include(CPack)

if(KAVRO_TESTS AND KAVRO_CONSOLE AND NOT KAVRO_SANITIZE AND TARGET kavro-console)
  add_test(NAME debian_package
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${CMAKE_BINARY_DIR} ${kavro_debian_packages})
  set_tests_properties(debian_package PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endif()
