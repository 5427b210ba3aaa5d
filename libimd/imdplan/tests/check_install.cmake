# Installs the build into a fresh prefix: the component "imdplan" alone must
# hold bin/imdplan and the man page, and with the library beside it the
# installed program must run.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}/component"
                        --component imdplan
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "installing the component imdplan failed")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}/component" "${PREFIX}/component/*")
list(SORT installed)
include(GNUInstallDirs)
set(expected "${CMAKE_INSTALL_BINDIR}/imdplan;${CMAKE_INSTALL_MANDIR}/man1/imdplan.1")
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "component imdplan installs '${installed}', expected '${expected}'")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}/all"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "installing the build failed")
endif()
execute_process(COMMAND "${PREFIX}/all/${CMAKE_INSTALL_BINDIR}/imdplan" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE version ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR NOT version MATCHES "^imdplan ")
  message(FATAL_ERROR "the installed imdplan does not run: ${result} ${version} ${error}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
