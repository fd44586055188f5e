# packaging.cmake - what `cmake --install` puts where, and the packages CPack makes of it:
#
#   cmake --install build --prefix P      P/bin/log2tree (log2tree.exe on Windows), P/share/man/man1/log2tree.1
#   cd build && cpack -G DEB              log2tree_1.0_amd64.deb: /usr/bin/log2tree and its man page; the
#                                         Depends come from the program's shared libraries (dpkg-shlibdeps,
#                                         Debian: dpkg-dev and file)
#   cd build-win && cpack -G ZIP          log2tree-1.0-win64.zip: bin/log2tree.exe (static, needs only
#                                         Windows' own DLLs), the man page and, with zstd in it,
#                                         zstd's licence (share/doc/log2tree/zstd/LICENSE)
include(GNUInstallDirs)
install(TARGETS log2tree RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/log2tree.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The Windows program holds zstd, linked statically (tools/mingw-zstd.sh): zstd's BSD licence goes
# with it.
if(WIN32 AND ROOTIO_HAVE_ZSTD AND ROOTIO_ZSTD_INCLUDE_DIR)
  get_filename_component(LOG2TREE_ZSTD_PREFIX ${ROOTIO_ZSTD_INCLUDE_DIR} DIRECTORY)
  if(EXISTS ${LOG2TREE_ZSTD_PREFIX}/share/doc/zstd/LICENSE)
    install(FILES ${LOG2TREE_ZSTD_PREFIX}/share/doc/zstd/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}/zstd)
  endif()
endif()

set(LOG2TREE_PACKAGE_CONTACT "log2tree developers" CACHE STRING
    "Maintainer of the packages CPack makes (Debian's Maintainer field)")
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
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads the log of a radio-frequency cavity test (a header line, then rows of 69 readings)\nand writes its rows as the entries of the tree tree1 in a ROOT file.")
include(CPack)
