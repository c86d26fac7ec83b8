# Cross-compiling for Windows with Debian's mingw-w64.
# KAVRO_MINGW_ARCH: i686 (32-bit, __stdcall exports) or x86_64 (the default).
if(NOT KAVRO_MINGW_ARCH)
  set(KAVRO_MINGW_ARCH x86_64)
endif()
set(KAVRO_MINGW_ARCH ${KAVRO_MINGW_ARCH} CACHE STRING "mingw-w64 target: i686 or x86_64")

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KAVRO_MINGW_ARCH})
set(triplet ${KAVRO_MINGW_ARCH}-w64-mingw32)

# The -posix variants carry the C++ threading support; fall back to the plain names.
foreach(lang C CXX)
  if(lang STREQUAL C)
    set(tool gcc)
  else()
    set(tool g++)
  endif()
  find_program(KAVRO_MINGW_${lang} NAMES ${triplet}-${tool}-posix ${triplet}-${tool} REQUIRED)
  set(CMAKE_${lang}_COMPILER ${KAVRO_MINGW_${lang}})
endforeach()
find_program(CMAKE_RC_COMPILER NAMES ${triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
