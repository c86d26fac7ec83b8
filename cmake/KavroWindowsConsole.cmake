# Qt for Windows and the console built against it.
#
# kavro_windows_qt(OUT): the folder of Qt for Windows x86_64 (mingw-w64): KAVRO_WINDOWS_QT
# when set, else where scripts/build-qt-mingw builds it once per machine. OUT is empty
# while that Qt is not built (configure again once it is; scripts/test always does).
#
# kavro_windows_console(): the target kavro_console_windows, which builds kavro-console.exe,
# its KAVRO2K.dll, kavro2k-ports.exe, the start-up benchmark's child and the Windows replay of
# the settings cases in build/windows-x86_64-qt
# (once, whoever asks first). KAVRO_WINDOWS_CONSOLE_BIN is that build's bin folder;
# KAVRO_WINDOWS_INSTALLER the installer and KAVRO_WINDOWS_ZIP the portable zip that
# packaging/windows makes of it.
include(KavroWindowsBuild)

set(KAVRO_WINDOWS_QT "" CACHE PATH
    "Qt for Windows x86_64 (mingw-w64); empty: where scripts/build-qt-mingw puts it")
set(KAVRO_WINDOWS_CONSOLE_BIN ${CMAKE_BINARY_DIR}/windows-x86_64-qt/bin)
set(KAVRO_WINDOWS_INSTALLER ${CMAKE_BINARY_DIR}/kavro-console-${PROJECT_VERSION}-win64-setup.exe)
set(KAVRO_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/kavro-console-${PROJECT_VERSION}-win64.zip)

function(kavro_windows_qt out)
  set(qt ${KAVRO_WINDOWS_QT})
  if(NOT qt)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-qt-mingw --print
      OUTPUT_VARIABLE qt OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  # The stamp appears when the build is complete.
  if(qt AND EXISTS ${qt}/kavro-qt-built)
    set(${out} ${qt} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(kavro_windows_console)
  # The sanitizer build leaves it to the plain one: the Windows build is the same in both.
  if(TARGET kavro_console_windows OR KAVRO_SANITIZE)
    return()
  endif()
  kavro_windows_qt(qt)
  if(NOT qt)
    return()
  endif()
  kavro_windows_build(kavro_console_windows x86_64 kavro-console kavro2k kavro2k-ports profile-cases
    bench_startup_child
    QT ${qt} FOLDER windows-x86_64-qt)
endfunction()
