# mingw-w64.cmake - cross toolchain for the Windows console build (x86_64-w64-mingw32, static log2tree.exe).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-win -j
#
# tools/windows-build.sh DIR does all of it (and the zip) in one command. Debian:
# g++-mingw-w64-x86-64, libfast-float-dev for the header-only float parser, libxxhash-dev for
# RNTuple's checksums (header-only, inlined). Debian has no mingw libdeflate, isa-l or zstd:
# tools/mingw-libdeflate.sh, tools/mingw-isal.sh and tools/mingw-zstd.sh build static ones from
# Debian's own source packages into the build's libdeflate/, isal/ and zstd/ folders (before
# configuring), where rootio finds them. Without libdeflate the Windows build deflates with zlib
# (libz-mingw-w64-dev); without zstd it writes RNTuples with zlib (setting 101) only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LOG2TREE_MINGW_TRIPLE x86_64-w64-mingw32)
# The reader's threads need std::thread, which GCC's win32 thread model lacks before GCC 13: take the
# posix model, whose winpthread links statically like the rest.
find_program(LOG2TREE_MINGW_CXX NAMES ${LOG2TREE_MINGW_TRIPLE}-g++-posix ${LOG2TREE_MINGW_TRIPLE}-g++
                                      REQUIRED)
string(REGEX REPLACE "g\\+\\+(-[a-z0-9]+)?$" "gcc\\1" LOG2TREE_MINGW_CC "${LOG2TREE_MINGW_CXX}")
set(CMAKE_C_COMPILER ${LOG2TREE_MINGW_CC})
set(CMAKE_CXX_COMPILER ${LOG2TREE_MINGW_CXX})

# Headers and libraries come from the mingw sysroot and the libraries of tools/mingw-*.sh only: the
# host's libdeflate, isa-l, gtest, zlib or zstd would be Linux ones.
set(CMAKE_FIND_ROOT_PATH /usr/${LOG2TREE_MINGW_TRIPLE} ${CMAKE_BINARY_DIR}/zstd ${CMAKE_BINARY_DIR}/libdeflate
                         ${CMAKE_BINARY_DIR}/isal)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libgcc, libstdc++ or zlib DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)

# The Windows build is the program alone: the unit tests and benchmarks are built and run natively.
set(BUILD_TESTING OFF CACHE BOOL "Build the tests")
set(LOG2TREE_BUILD_BENCH OFF CACHE BOOL "Build the benchmark programs")

# fast_float is header-only and target-neutral, but its Debian package lives in the host's
# /usr/include, which must not be on a Windows compiler's include path: put a copy of just that
# folder into the build tree and point src/ at it.
get_property(LOG2TREE_IN_TRY_COMPILE GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT LOG2TREE_IN_TRY_COMPILE AND NOT LOG2TREE_FAST_FLOAT_INCLUDE_DIR)
  find_path(LOG2TREE_HOST_FAST_FLOAT_DIR fast_float/fast_float.h PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(LOG2TREE_HOST_FAST_FLOAT_DIR)
    file(COPY ${LOG2TREE_HOST_FAST_FLOAT_DIR}/fast_float DESTINATION ${CMAKE_BINARY_DIR}/host-headers)
    set(LOG2TREE_FAST_FLOAT_INCLUDE_DIR ${CMAKE_BINARY_DIR}/host-headers CACHE PATH
        "Folder that holds fast_float/fast_float.h")
  endif()
endif()
# xxhash.h the same way: a copy of the one header.
if(NOT LOG2TREE_IN_TRY_COMPILE AND NOT ROOTIO_XXHASH_INCLUDE_DIR)
  find_file(LOG2TREE_HOST_XXHASH_H xxhash.h PATHS /usr/include /usr/local/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  if(LOG2TREE_HOST_XXHASH_H)
    file(COPY ${LOG2TREE_HOST_XXHASH_H} DESTINATION ${CMAKE_BINARY_DIR}/host-headers/xxhash)
    set(ROOTIO_XXHASH_INCLUDE_DIR ${CMAKE_BINARY_DIR}/host-headers/xxhash CACHE PATH "Folder that holds xxhash.h")
  endif()
endif()
