# npm_ci.cmake - installs the pinned JSROOT into this folder with `npm ci`, unless it is already there.
# cmake -DNPM=<npm> -P npm_ci.cmake (run by the ctest test jsroot_install).
#
# npm ci starts by deleting node_modules, so two builds testing at once would pull it from under
# each other's readers: the install is skipped while node_modules/.package-lock.json (which npm
# writes last) is newer than package.json and package-lock.json.
set(dir ${CMAKE_CURRENT_LIST_DIR})
set(stamp ${dir}/node_modules/.package-lock.json)
if(EXISTS ${stamp} AND EXISTS ${dir}/node_modules/jsroot/package.json
   AND ${stamp} IS_NEWER_THAN ${dir}/package-lock.json AND ${stamp} IS_NEWER_THAN ${dir}/package.json)
  message(STATUS "jsroot: node_modules is up to date with package-lock.json")
  return()
endif()
execute_process(COMMAND ${NPM} ci --ignore-scripts --omit=optional --no-audit --no-fund
                WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm ci failed (${rc})")
endif()
