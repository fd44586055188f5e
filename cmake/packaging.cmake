# packaging.cmake - what `cmake --install` puts where, and the packages CPack makes of it:
#
#   cmake --install build --prefix P      P/bin/log2tree, its man page P/share/man/man1/log2tree.1.gz,
#                                         P/share/doc/log2tree/{copyright,changelog.Debian.gz}
#   cd build && cpack -G DEB              log2tree_1.0-1_amd64.deb of the same files under /usr; the
#                                         Depends come from the program's shared libraries
#                                         (dpkg-shlibdeps, Debian: dpkg-dev and file); lintian finds
#                                         nothing to warn about in it
#   cd build-win && cpack -G ZIP          log2tree-1.0-win64.zip: log2tree.exe (static, needs only
#                                         Windows' own DLLs), README.txt (the man page as text, with
#                                         how to run it on Windows), LICENSE.txt and licenses/, the
#                                         licence of every library linked into the exe
#                                         (cmake/windows-zip.cmake)
#
# The copyright file and LICENSE.txt are made from LICENSE.
include(GNUInstallDirs)
set(LOG2TREE_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE LOG2TREE_LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# Debian's Maintainer field: name and address, by default those of DEBFULLNAME and DEBEMAIL (as
# Debian's own packaging tools take them).
if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(_contact "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(_contact "log2tree developers <log2tree@example.org>")
endif()
set(LOG2TREE_PACKAGE_CONTACT "${_contact}" CACHE STRING
    "Maintainer of the packages CPack makes, as \"Name <address>\" (Debian's Maintainer field)")
if(LOG2TREE_PACKAGE_CONTACT STREQUAL "log2tree developers") # an older build folder's default
  set_property(CACHE LOG2TREE_PACKAGE_CONTACT PROPERTY VALUE "${_contact}")
endif()
if(NOT LOG2TREE_PACKAGE_CONTACT MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "LOG2TREE_PACKAGE_CONTACT is \"${LOG2TREE_PACKAGE_CONTACT}\", not \"Name <address>\"")
endif()
set(LOG2TREE_DEBIAN_RELEASE 1 CACHE STRING "The Debian revision of the .deb's version (1.0-1)")

if(WIN32)
  # Windows: everything beside the program, which the zip's README.txt describes.
  install(TARGETS log2tree RUNTIME DESTINATION .)
  # The linker's map of log2tree.exe says which libraries went into it, and so whose licence the
  # zip must carry.
  set(_map ${PROJECT_BINARY_DIR}/log2tree.map)
  target_link_options(log2tree PRIVATE -Wl,-Map=${_map})
  set(_header_only "fast_float=/usr/share/doc/libfast-float-dev/copyright")
  if(ROOTIO_XXHASH_INCLUDE_DIR AND NOT LOG2TREE_WITH_ROOT)
    list(APPEND _header_only "xxHash=/usr/share/doc/libxxhash-dev/copyright")
  endif()
  get_target_property(_link_dir log2tree BINARY_DIR)
  set(_zip_dir ${LOG2TREE_PACKAGING_DIR}/zip)
  set(_settings ${LOG2TREE_PACKAGING_DIR}/windows-zip-settings.cmake)
  string(CONCAT _content
         "set(SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\nset(BUILD_DIR \"${PROJECT_BINARY_DIR}\")\n"
         "set(OUT_DIR \"${_zip_dir}\")\nset(VERSION \"${PROJECT_VERSION}\")\n"
         "set(LOG_PATH \"${LOG2TREE_INPUT_LOG_PATH}\")\nset(MAP \"${_map}\")\nset(LINK_DIR \"${_link_dir}\")\n"
         "set(HEADER_ONLY \"${_header_only}\")\n")
  set(_old "")
  if(EXISTS ${_settings})
    file(READ ${_settings} _old)
  endif()
  if(NOT _old STREQUAL _content) # rewritten only when changed: the zip's files depend on it
    file(WRITE ${_settings} "${_content}")
  endif()
  add_custom_command(OUTPUT ${LOG2TREE_PACKAGING_DIR}/zip.stamp
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${_settings} -P ${PROJECT_SOURCE_DIR}/cmake/windows-zip.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${LOG2TREE_PACKAGING_DIR}/zip.stamp
    DEPENDS log2tree ${_settings} ${PROJECT_SOURCE_DIR}/cmake/windows-zip.cmake
            ${PROJECT_SOURCE_DIR}/cmake/man-to-text.cmake ${PROJECT_SOURCE_DIR}/cmake/windows-readme.txt.in
            ${PROJECT_SOURCE_DIR}/docs/log2tree.1 ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "README.txt, LICENSE.txt and licenses/ for the zip"
    VERBATIM)
  add_custom_target(log2tree_zip_files ALL DEPENDS ${LOG2TREE_PACKAGING_DIR}/zip.stamp)
  install(DIRECTORY ${_zip_dir}/ DESTINATION .)
else()
  install(TARGETS log2tree RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Debian's copyright file (machine-readable format), made from LICENSE.
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${LOG2TREE_LICENSE_TEXT}")
  string(REPLACE ", " " " _holder "${CMAKE_MATCH_1}")
  string(FIND "${LOG2TREE_LICENSE_TEXT}" "Redistribution" _at)
  string(SUBSTRING "${LOG2TREE_LICENSE_TEXT}" ${_at} -1 _terms)
  string(STRIP "${_terms}" _terms)
  string(REGEX REPLACE "\n\n" "\n.\n" _terms "${_terms}")
  string(REGEX REPLACE "\n" "\n " _terms " ${_terms}")
  file(WRITE ${LOG2TREE_PACKAGING_DIR}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: log2tree\n\nFiles: *\nCopyright: ${_holder}\nLicense: BSD-3-clause\n${_terms}\n")
  # The changelog of the package: its one version, dated SOURCE_DATE_EPOCH when set.
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${LOG2TREE_PACKAGING_DIR}/changelog.Debian
       "log2tree (${PROJECT_VERSION}-${LOG2TREE_DEBIAN_RELEASE}) unstable; urgency=medium\n\n"
       "  * log2tree ${PROJECT_VERSION}, packaged by CPack from the project's own build.\n\n"
       " -- ${LOG2TREE_PACKAGE_CONTACT}  ${_date}\n")
  # Man pages and changelogs go compressed, as gzip -9n makes them (no name, no time: the same bytes
  # each time).
  find_program(LOG2TREE_GZIP gzip REQUIRED)
  set(_gzipped "")
  foreach(_pair "${PROJECT_SOURCE_DIR}/docs/log2tree.1|log2tree.1.gz"
                "${LOG2TREE_PACKAGING_DIR}/changelog.Debian|changelog.Debian.gz")
    string(REPLACE "|" ";" _pair "${_pair}")
    list(GET _pair 0 _from)
    list(GET _pair 1 _to)
    add_custom_command(OUTPUT ${LOG2TREE_PACKAGING_DIR}/${_to}
      COMMAND ${LOG2TREE_GZIP} -9nc ${_from} > ${LOG2TREE_PACKAGING_DIR}/${_to}
      DEPENDS ${_from}
      COMMENT "gzip -9n ${_to}")
    list(APPEND _gzipped ${LOG2TREE_PACKAGING_DIR}/${_to})
  endforeach()
  add_custom_target(log2tree_package_files ALL DEPENDS ${_gzipped})
  install(FILES ${LOG2TREE_PACKAGING_DIR}/log2tree.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${LOG2TREE_PACKAGING_DIR}/copyright ${LOG2TREE_PACKAGING_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The package's first version closes no bug: that is asked of packages uploaded to Debian, which
  # track the request for the package in its bug tracker; this one is not.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides RENAME log2tree
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
endif()

set(CPACK_PACKAGE_NAME log2tree)
set(CPACK_PACKAGE_VENDOR "log2tree developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converts the measurement log of an RF cavity test into a ROOT file")
set(CPACK_PACKAGE_CONTACT "${LOG2TREE_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LOG2TREE_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads the log of a radio-frequency cavity test (a header line, then rows of\n69 readings) and writes its rows as the entries of the tree tree1 in a ROOT\nfile.")
include(CPack)
