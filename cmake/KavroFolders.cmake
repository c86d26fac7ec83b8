# kavro_add_folders(FOLDERS dir... QT_FREE dir...)
# Adds each folder that has a CMakeLists.txt, in order. The QT_FREE ones
# are built without Qt's code generators (moc, uic), which cost time on
# every build and have nothing to do there.
function(kavro_add_folders)
  cmake_parse_arguments(ARG "" "" "FOLDERS;QT_FREE" ${ARGN})
  foreach(dir ${ARG_FOLDERS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      continue()
    endif()
    if(dir IN_LIST ARG_QT_FREE)
      set(CMAKE_AUTOMOC OFF)
      set(CMAKE_AUTOUIC OFF)
    else()
      set(CMAKE_AUTOMOC ${KAVRO_QT_AUTOGEN})
      set(CMAKE_AUTOUIC ${KAVRO_QT_AUTOGEN})
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()

# kavro_require_targets(WHO target...)
# Stops the configuration with a clear error when a target this folder needs
# is not defined: a missing part is a broken build, not something to skip.
function(kavro_require_targets who)
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      message(FATAL_ERROR "${who} needs the target ${target}, which this configuration does not "
                          "define. Check the folder order in the top CMakeLists.txt and the "
                          "KAVRO_* options.")
    endif()
  endforeach()
endfunction()

# kavro_require_program(VARIABLE program)
# Finds a program the tests need, or stops with the way to install it.
function(kavro_require_program variable program)
  find_program(${variable} ${program})
  if(NOT ${variable})
    message(FATAL_ERROR "${program} is needed by the tests and was not found: scripts/setup "
                        "installs it (or configure with -DKAVRO_TESTS=OFF).")
  endif()
endfunction()
