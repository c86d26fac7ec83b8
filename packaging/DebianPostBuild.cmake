# Run by CPack once it has made the packages (CPACK_POST_BUILD_SCRIPTS). Mends
# what CPack does otherwise than Debian:
# - a package with a library in /usr/lib gets a postinst and a postrm that only
#   call ldconfig; on Debian the ldconfig trigger (the package's "triggers"
#   file) does that work, so the two scripts go;
# - a -dbgsym package lists its files in md5sums by their paths in CPack's
#   staging folder and has no documentation folder: the sums are made again,
#   and usr/share/doc/NAME-dbgsym links to its package's folder, as in Debian.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.d?deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(changed OFF)

  if(EXISTS ${tree}/DEBIAN/triggers AND EXISTS ${tree}/DEBIAN/postinst)
    foreach(script postinst postrm)
      file(READ ${tree}/DEBIAN/${script} text)
      if(NOT text MATCHES "ldconfig")
        message(FATAL_ERROR "${package}: a ${script} that is not CPack's ldconfig call")
      endif()
      file(REMOVE ${tree}/DEBIAN/${script})
    endforeach()
    set(changed ON)
  endif()

  if(package MATCHES "\\.ddeb$")
    file(STRINGS ${tree}/DEBIAN/control name REGEX "^Package: ")
    string(REGEX REPLACE "^Package: (.*)-dbgsym$" "\\1" owner "${name}")
    string(REGEX REPLACE "^Package: " "" name "${name}")
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${owner} ${tree}/usr/share/doc/${name} SYMBOLIC)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
    list(SORT files)
    set(sums "")
    foreach(f IN LISTS files)
      if(NOT IS_SYMLINK ${tree}/${f})
        file(MD5 ${tree}/${f} md5)
        string(APPEND sums "${md5}  ${f}\n")
      endif()
    endforeach()
    file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
    set(changed ON)
  endif()

  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b ${tree} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
