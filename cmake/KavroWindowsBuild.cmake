# kavro_windows_build(NAME ARCH TARGETS... [QT QT_FOLDER] [FOLDER FOLDER]): the project's
# Windows build for ARCH (x86_64 or i686), cross-compiled with mingw-w64 into
# build/FOLDER (default windows-ARCH) on every build (a quick no-op when nothing changed),
# so that the sources are always the ones under test. TARGETS are built there; their
# programs and KAVRO2K.dll are its byproducts. With QT (Qt for Windows, from
# scripts/build-qt-mingw) the build includes the console.
include(ExternalProject)

function(kavro_windows_build name arch)
  cmake_parse_arguments(ARG "" "QT;FOLDER" "" ${ARGN})
  set(targets ${ARG_UNPARSED_ARGUMENTS})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER windows-${arch})
  endif()
  set(folder ${CMAKE_BINARY_DIR}/${ARG_FOLDER})
  set(byproducts ${folder}/bin/KAVRO2K.dll)
  foreach(target IN LISTS targets)
    if(NOT target STREQUAL kavro2k)
      list(APPEND byproducts ${folder}/bin/${target}.exe)
    endif()
  endforeach()
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake)
  set(console -DKAVRO_CONSOLE=OFF)
  if(ARG_QT)
    # Qt's toolchain file sets the host's Qt tools and then loads ours.
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${ARG_QT}/lib/cmake/Qt6/qt.toolchain.cmake
      -DQT_CHAINLOAD_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake)
    set(console -DKAVRO_CONSOLE=ON -DKAVRO_WERROR=${KAVRO_WERROR})
    # A build folder configured with another Qt (its options changed) keeps that Qt's
    # toolchain in its cache whatever it is given now: it starts afresh.
    set(used ${folder}/kavro-qt-used.txt)
    set(before "")
    if(EXISTS ${used})
      file(READ ${used} before)
    endif()
    if(EXISTS ${folder}/CMakeCache.txt AND NOT before STREQUAL ARG_QT)
      file(REMOVE ${folder}/CMakeCache.txt)
      file(REMOVE_RECURSE ${folder}/CMakeFiles)
      # and its configure step runs again (ExternalProject's default stamp folder)
      file(GLOB stamps ${CMAKE_CURRENT_BINARY_DIR}/${name}-prefix/src/${name}-stamp/${name}-configure*)
      file(REMOVE ${stamps})
    endif()
    file(MAKE_DIRECTORY ${folder})
    file(WRITE ${used} ${ARG_QT})
  endif()
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${folder}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS ${toolchain} -DKAVRO_MINGW_ARCH=${arch} -DCMAKE_BUILD_TYPE=Release
      ${console} -DKAVRO_TESTS=OFF -DKAVRO_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${targets}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${byproducts})
endfunction()
