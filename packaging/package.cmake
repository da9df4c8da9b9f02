# packaging/package.cmake
# What `cmake --install` puts in place and what `cpack -G DEB` makes of it: the
# program (stripped, its debug information under lib/debug/.build-id/) and
# tessel-convert-many in bin/, their manual pages compressed as Debian wants
# them, the copyright file and the changelog in share/doc/tessel/, and the
# lintian overrides. Included by the top-level CMakeLists.txt.

set(installed ${CMAKE_BINARY_DIR}/installed)
add_custom_command(
  OUTPUT ${installed}/bin/tessel
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tessel> -DOUT=${installed}
          -P ${CMAKE_SOURCE_DIR}/packaging/split_debug.cmake
  DEPENDS tessel ${CMAKE_SOURCE_DIR}/packaging/split_debug.cmake
  VERBATIM)
add_custom_target(installed_program ALL DEPENDS ${installed}/bin/tessel)
install(PROGRAMS ${installed}/bin/tessel DESTINATION bin)
install(DIRECTORY ${installed}/lib/ DESTINATION lib)
install(PROGRAMS scripts/convert-many DESTINATION bin
        RENAME tessel-convert-many)
install(FILES packaging/lintian-overrides DESTINATION share/lintian/overrides
        RENAME tessel)

set(tessel_maintainer "tessel developers <tessel@example.org>")

# Compressed with -9n (no name or time stamp inside), so that the same page
# gives the same bytes in every build.
set(manual_pages tessel.1 tessel-convert-many.1)
set(compressed_pages)
foreach(page IN LISTS manual_pages)
  set(compressed ${CMAKE_BINARY_DIR}/doc/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
    VERBATIM)
  list(APPEND compressed_pages ${compressed})
endforeach()
# The changelog in Debian's form, made from CHANGELOG.md.
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -DCHANGES=${CMAKE_SOURCE_DIR}/CHANGELOG.md
          -DOUT=${CMAKE_BINARY_DIR}/doc/changelog
          "-DMAINTAINER=${tessel_maintainer}"
          -P ${CMAKE_SOURCE_DIR}/packaging/debian_changelog.cmake
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md
          ${CMAKE_SOURCE_DIR}/packaging/debian_changelog.cmake
  VERBATIM)
add_custom_target(documents ALL DEPENDS ${compressed_pages} ${changelog})
install(FILES ${compressed_pages} DESTINATION share/man/man1)

# The copyright file in Debian's machine-readable form, from LICENSE: its
# copyright line, then the licence text, each line indented and a blank line
# written as " ." (the MIT licence is "Expat" to Debian).
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE licence_lines)
set(copyright_holders "")
set(licence_text "")
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(copyright_holders "${CMAKE_MATCH_1}")
  elseif(copyright_holders AND line STREQUAL "")
    string(APPEND licence_text " .\n")
  elseif(copyright_holders)
    string(APPEND licence_text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" licence_text "${licence_text}")
file(WRITE ${CMAKE_BINARY_DIR}/doc/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: tessel\n\n"
  "Files: *\n"
  "Copyright: ${copyright_holders}\n"
  "License: Expat\n"
  "${licence_text}")
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${changelog}
        DESTINATION share/doc/tessel)

# `cpack -G DEB` in the build directory: a Debian package of all the above,
# its library dependencies taken from the binary.
set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_CONTACT "${tessel_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tessel reads the name of a DXF drawing from input.txt and writes every 3D
face of it as two triangles to output.stl, as ASCII STL with three
significant digits, exact ASCII STL or binary STL. It is made for
unattended batch runs: every failure ends with one numbered report and its
number as the exit status, and what was written stays in the file.
tessel-convert-many converts many drawings at once, one run per drawing.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
