# Run by cpack after it has installed each package's files into a staging
# folder of its own (<staging>/<component>/usr/...), before it builds the
# packages: adds what Debian wants in every package and what `cmake --install`
# leaves to the packager.
#   - /usr/share/doc/<package>/copyright and changelog.gz
#   - man pages compressed with gzip -9n
#   - no run path in imdplan: in /usr/bin it finds libimd in /usr/lib as
#     every other program does
# libimd's copyright file carries the permission text of libimd/LICENSE
# (MIT, which Debian calls Expat): indented, with "." for its empty lines.
file(READ "${CPACK_BELVANE_IMD_LICENSE}" license)
string(FIND "${license}" "Permission is hereby granted" start)
if(start LESS 0)
  message(FATAL_ERROR "no permission text in ${CPACK_BELVANE_IMD_LICENSE}")
endif()
string(SUBSTRING "${license}" ${start} -1 license)
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(libimd_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: libimd
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: 2026 The belvane and libimd developers
License: Expat

License: Expat
 ${license}
")

string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(GLOB components LIST_DIRECTORIES true RELATIVE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(component IN LISTS components)
  set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}")
  if(NOT IS_DIRECTORY "${root}")
    continue()
  endif()
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  if(NOT package)
    message(FATAL_ERROR "no Debian package name for the component ${component}")
  endif()

  set(doc "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  if(component STREQUAL "belvane")
    file(COPY_FILE "${CPACK_BELVANE_DEBIAN_DIR}/belvane.copyright" "${doc}/copyright")
  else()
    file(WRITE "${doc}/copyright" "${libimd_copyright}")
  endif()
  # The packages are native (no Debian revision): the changelog is changelog.gz.
  file(WRITE "${doc}/changelog"
"${package} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Version ${CPACK_PACKAGE_VERSION}, built with cpack from the belvane and libimd tree.

 -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}
")

  file(GLOB_RECURSE pages "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/*")
  foreach(file IN LISTS pages ITEMS "${doc}/changelog")
    if(file MATCHES "\\.gz$")
      continue()
    endif()
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "gzip ${file} failed")
    endif()
  endforeach()

  file(GLOB programs "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
  foreach(program IN LISTS programs)
    file(RPATH_REMOVE FILE "${program}")
  endforeach()
endforeach()
