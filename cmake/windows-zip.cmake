# windows-zip.cmake - the text files of the Windows zip, beside log2tree.exe, all with CR LF line
# ends (Notepad's):
#
#   README.txt    cmake/windows-readme.txt.in, then docs/log2tree.1 as plain text (man-to-text.cmake)
#   LICENSE.txt   LICENSE
#   licenses/     the licence of every library built into log2tree.exe: those whose archives the
#                 linker took members from (its map file) and the header-only ones compiled in
#
# Run by the Windows build after linking log2tree.exe (cmake/packaging.cmake):
#   cmake -DSETTINGS=BUILD/windows-zip-settings.cmake -P cmake/windows-zip.cmake
# SETTINGS sets SOURCE_DIR, OUT_DIR, VERSION, LOG_PATH, MAP (the linker's map of log2tree.exe),
# LINK_DIR (where its relative paths start), BUILD_DIR and HEADER_ONLY (NAME=COPYRIGHT pairs).
# A linked archive that the table below does not know fails the build, naming it: its licence has
# to be added before the program can be shipped.
cmake_minimum_required(VERSION 3.16)
include(${SETTINGS})
include(${CMAKE_CURRENT_LIST_DIR}/man-to-text.cmake)

set(DEBIAN_DOC /usr/share/doc)
set(MINGW_COPYRIGHT ${DEBIAN_DOC}/mingw-w64-x86-64-dev/copyright)
set(GCC_COPYRIGHT ${DEBIAN_DOC}/gcc-mingw-w64-base/copyright)

function(write_crlf file text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${file}.new "${text}")
  file(RENAME ${file}.new ${file})
endfunction()

function(read_required file out)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "windows-zip: ${file} is missing (its licence goes into the zip)")
  endif()
  file(READ ${file} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The paragraphs (blank-line separated) of a Debian copyright file from the first that contains
# FIRST to the first after it that contains LAST.
function(paragraph_range file first last out)
  read_required(${file} text)
  string(FIND "${text}" "${first}" at)
  if(at LESS 0)
    message(FATAL_ERROR "windows-zip: ${file} has no \"${first}\"")
  endif()
  string(SUBSTRING "${text}" 0 ${at} before)
  string(FIND "${before}" "\n\n" start REVERSE)
  math(EXPR start "${start} + 2")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "${last}" to)
  string(SUBSTRING "${text}" ${to} -1 after)
  string(FIND "${after}" "\n\n" end)
  if(end LESS 0)
    string(LENGTH "${text}" length)
  else()
    math(EXPR length "${to} + ${end}")
  endif()
  string(SUBSTRING "${text}" 0 ${length} text)
  set(${out} "${text}\n" PARENT_SCOPE)
endfunction()

# winpthreads: its paragraphs of mingw-w64's copyright (its test programs are not linked) and the
# stand-alone licence paragraphs they name.
function(winpthreads_licence out)
  read_required(${MINGW_COPYRIGHT} text)
  string(REPLACE ";" "\\;" text "${text}")
  string(REGEX REPLACE "\n\n+" ";" paragraphs "${text}")
  set(kept "")
  set(names "")
  foreach(p IN LISTS paragraphs)
    if(p MATCHES "^Files: mingw-w64-libraries/winpthreads/" AND NOT p MATCHES "^Files: [^\n]*tests_pthread")
      list(APPEND kept "${p}")
      string(REGEX MATCH "\nLicense: ([^\n]+)" _ "${p}")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  foreach(p IN LISTS paragraphs)
    if(p MATCHES "^License: ([^\n]+)\n" AND CMAKE_MATCH_1 IN_LIST names)
      list(APPEND kept "${p}")
    endif()
  endforeach()
  list(JOIN kept "\n\n" text)
  set(${out} "${text}\n" PARENT_SCOPE)
endfunction()

# --- what the linker put into log2tree.exe: each archive it took members from, each object file

if(NOT EXISTS ${MAP})
  message(FATAL_ERROR "windows-zip: no linker map ${MAP}")
endif()
file(STRINGS ${MAP} map_lines REGEX "^[^ ]+\\.a\\(|^LOAD [^ ]+\\.o$")
set(inputs "")
foreach(line IN LISTS map_lines)
  if(line MATCHES "^LOAD (.+)$")
    set(path "${CMAKE_MATCH_1}")
  else()
    string(REGEX REPLACE "\\(.*$" "" path "${line}")
  endif()
  get_filename_component(path "${path}" ABSOLUTE BASE_DIR ${LINK_DIR})
  list(APPEND inputs "${path}")
endforeach()
list(REMOVE_DUPLICATES inputs)

set(licences "") # names; the text of each in licence_<name>
macro(add_licence name)
  if(NOT ${name} IN_LIST licences)
    list(APPEND licences ${name})
    set(licence_${name} "${ARGN}")
  endif()
endmacro()

foreach(path IN LISTS inputs)
  get_filename_component(file ${path} NAME)
  get_filename_component(folder ${path} DIRECTORY)
  get_filename_component(folder_name ${folder} NAME)
  string(FIND "${path}/" "${BUILD_DIR}/" in_build)
  if(file MATCHES "\\.ltrans\\.o$" OR (in_build EQUAL 0 AND NOT folder_name STREQUAL "lib"
                                       AND NOT file MATCHES "^lib(deflate|zstd|isal|z)\\.a$"))
    # log2tree's own code (LICENSE.txt), also as the link-time optimiser's objects; other libraries
    # built here are in PREFIX/lib, or are one of those named.
    continue()
  elseif(file MATCHES "^lib(stdc\\+\\+|supc\\+\\+|gcc|gcc_eh|ssp|ssp_nonshared|atomic|quadmath)\\.a$"
         OR file MATCHES "^crt(begin|end)\\.o$")
    if(NOT GCC_EXCEPTION)
      paragraph_range(${GCC_COPYRIGHT} "GCC RUNTIME LIBRARY EXCEPTION" "requirements of the license of GCC." GCC_EXCEPTION)
    endif()
    add_licence(GCC-runtime-library-exception "${GCC_EXCEPTION}")
    read_required(/usr/share/common-licenses/GPL-3 gpl)
    add_licence(GPL-3 "${gpl}") # the licence that the exception adds to
  elseif(file MATCHES "^lib(win)?pthread\\.a$")
    winpthreads_licence(text)
    add_licence(winpthreads "${text}")
  elseif(in_build EQUAL 0)
    # A library built for the Windows build (tools/mingw-*.sh): its licence in PREFIX/share/doc/NAME/
    # (PREFIX/lib holds the archive), else that of the same Debian source's -dev package here.
    string(REGEX REPLACE "^lib(.*)\\.a$" "\\1" name "${file}")
    get_filename_component(prefix ${folder} DIRECTORY)
    file(GLOB docs ${prefix}/share/doc/*/*)
    if(docs)
      list(GET docs 0 doc)
    else()
      set(doc ${DEBIAN_DOC}/lib${name}-dev/copyright)
    endif()
    read_required(${doc} text)
    add_licence(${name} "${text}")
  elseif(file STREQUAL "libz.a")
    read_required(${DEBIAN_DOC}/libz-mingw-w64-dev/copyright text)
    add_licence(zlib "${text}")
  elseif(path MATCHES "^/usr/x86_64-w64-mingw32/lib/")
    # The C runtime, its start-up code and the import libraries of Windows' DLLs.
    read_required(${MINGW_COPYRIGHT} text)
    add_licence(mingw-w64-runtime "${text}")
  else()
    message(FATAL_ERROR "windows-zip: log2tree.exe links ${path}, whose licence is not known here: "
                        "add it to ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()
foreach(pair IN LISTS HEADER_ONLY)
  string(REGEX REPLACE "=.*" "" name "${pair}")
  string(REGEX REPLACE "^[^=]*=" "" doc "${pair}")
  read_required(${doc} text)
  add_licence(${name} "${text}")
endforeach()

# --- the files

file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR}/licenses)
foreach(name IN LISTS licences)
  write_crlf(${OUT_DIR}/licenses/${name}.txt "${licence_${name}}")
endforeach()
read_required(${SOURCE_DIR}/LICENSE text)
write_crlf(${OUT_DIR}/LICENSE.txt "${text}")

set(LOG2TREE_VERSION ${VERSION})
string(REPLACE "/" "\\" LOG2TREE_INPUT_LOG_PATH "${LOG_PATH}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows-readme.txt.in ${OUT_DIR}/README.head @ONLY)
file(READ ${OUT_DIR}/README.head head)
file(REMOVE ${OUT_DIR}/README.head)
read_required(${SOURCE_DIR}/docs/log2tree.1 page)
log2tree_man_to_text("${page}" manual)
write_crlf(${OUT_DIR}/README.txt "${head}${manual}")
list(JOIN licences ", " names)
message(STATUS "windows-zip: README.txt, LICENSE.txt and the licences of ${names}")
