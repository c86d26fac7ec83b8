# Manual pages: man/NAME.1.md is the one source of each page, rendered to roff
# by go-md2man at build time. A test holds each page's OPTIONS to the options
# the program's --help names, so a new option cannot go undocumented.
find_program(GO_MD2MAN go-md2man)
if(NOT GO_MD2MAN)
  message(STATUS "packaging: no go-md2man, no manual pages (scripts/setup installs it)")
  return()
endif()

set(kavro_man_pages)
foreach(program component IN ZIP_LISTS kavro_programs kavro_program_components)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  configure_file(man/${program}.1.md ${page}.md @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${GO_MD2MAN} -in ${page}.md -out ${page}
    COMMAND gzip -9nf ${page}
    DEPENDS ${page}.md
    COMMENT "Manual page ${program}(1)"
    VERBATIM)
  list(APPEND kavro_man_pages ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  if(KAVRO_TESTS)
    add_test(NAME man_page_${program}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/man/check_options.sh
                     $<TARGET_FILE:${program}> ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1.md)
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${kavro_man_pages})
