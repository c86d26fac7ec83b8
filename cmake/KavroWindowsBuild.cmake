# kavro_windows_build(NAME ARCH TARGETS...): the library's Windows build for ARCH (x86_64 or
# i686), cross-compiled with mingw-w64 into build/windows-ARCH on every build (a quick
# no-op when nothing changed), so that the library's sources are always the ones under
# test. TARGETS are built there; their programs and KAVRO2K.dll are its byproducts.
include(ExternalProject)

function(kavro_windows_build name arch)
  set(folder ${CMAKE_BINARY_DIR}/windows-${arch})
  set(byproducts ${folder}/bin/KAVRO2K.dll)
  foreach(target IN LISTS ARGN)
    if(NOT target STREQUAL kavro2k)
      list(APPEND byproducts ${folder}/bin/${target}.exe)
    endif()
  endforeach()
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${folder}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
      -DKAVRO_MINGW_ARCH=${arch} -DCMAKE_BUILD_TYPE=Release
      -DKAVRO_CONSOLE=OFF -DKAVRO_TESTS=OFF -DKAVRO_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${ARGN}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${byproducts})
endfunction()
