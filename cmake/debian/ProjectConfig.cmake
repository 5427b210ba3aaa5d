# Read by cpack for each run: CPACK_BELVANE_PACKAGE_SET chooses the packages and
# their version (belvane's or libimd's).
if(NOT DEFINED CPACK_BELVANE_PACKAGE_SET)
  set(CPACK_BELVANE_PACKAGE_SET belvane)
endif()
if(CPACK_BELVANE_PACKAGE_SET STREQUAL "belvane")
  set(CPACK_COMPONENTS_ALL belvane)
  set(CPACK_PACKAGE_VERSION ${CPACK_BELVANE_VERSION})
elseif(CPACK_BELVANE_PACKAGE_SET STREQUAL "libimd")
  set(CPACK_COMPONENTS_ALL libimd libimd-dev imdplan)
  set(CPACK_PACKAGE_VERSION ${CPACK_BELVANE_IMD_VERSION})
else()
  message(FATAL_ERROR "CPACK_BELVANE_PACKAGE_SET must be belvane or libimd, not ${CPACK_BELVANE_PACKAGE_SET}")
endif()
