# cmake -DROOT=<source tree> -P no_relative_includes.cmake
# Fails when a source includes a header by a path that climbs out of a
# folder ("../"): such an include reaches a header that the target was not
# given, past the folders that say who may include what.
file(GLOB_RECURSE sources LIST_DIRECTORIES false
  ${ROOT}/app/*.h ${ROOT}/app/*.cpp
  ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp
  ${ROOT}/examples/*.h ${ROOT}/examples/*.cpp
  ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp
  ${ROOT}/sqlclass/*.h ${ROOT}/sqlclass/*.cpp
  ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp)
if(NOT sources)
  message(FATAL_ERROR "no sources under ${ROOT}")
endif()
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name ${ROOT} ${source})
    string(APPEND found "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes by a relative path out of a folder:${found}")
endif()
