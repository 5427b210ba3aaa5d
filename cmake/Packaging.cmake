# Debian packages, built by tools/package with `cpack -G DEB` from this build:
#   belvane_<version>_amd64.deb        the scanner (component belvane)
#   libimd1_<version>_amd64.deb        the shared library (component libimd)
#   libimd-dev_<version>_amd64.deb     header, CMake package, pkg-config file, libimd.3
#   imdplan_<version>_amd64.deb        the planner on the command line (component imdplan)
# belvane and libimd have versions of their own, so each set is one cpack run:
# `cpack -D CPACK_BELVANE_PACKAGE_SET=belvane` or `... =libimd` (cmake/debian/ProjectConfig.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME belvane)
set(CPACK_PACKAGE_VENDOR "The belvane developers")
set(CPACK_PACKAGE_CONTACT "The belvane developers <belvane-dev@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A component's DEPENDS become Depends on the other package of the same version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian/ProjectConfig.cmake)
# Copyright files, changelogs and compressed man pages, as Debian wants them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/DebianDocs.cmake)
# cpack sees only variables named CPACK_*.
set(CPACK_BELVANE_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
set(CPACK_BELVANE_VERSION ${PROJECT_VERSION})
set(CPACK_BELVANE_IMD_LICENSE ${PROJECT_SOURCE_DIR}/libimd/LICENSE)
if(TARGET imd)
  get_target_property(CPACK_BELVANE_IMD_VERSION imd VERSION)
endif()

set(CPACK_DEBIAN_BELVANE_PACKAGE_NAME belvane)
set(CPACK_DEBIAN_BELVANE_PACKAGE_SECTION hamradio)
# Sweeps run rtl_power, which Debian's rtl-sdr package brings (with the udev
# rules that give access to the receiver); the libraries come from
# dpkg-shlibdeps.
set(CPACK_DEBIAN_BELVANE_PACKAGE_DEPENDS "rtl-sdr")
# A HackRF sweeps with hackrf_sweep of Debian's hackrf package.
set(CPACK_DEBIAN_BELVANE_PACKAGE_RECOMMENDS "hackrf")
set(CPACK_COMPONENT_BELVANE_DESCRIPTION "wide-band spectrum scanner for RTL2832U receivers and HackRF
belvane turns an RTL2832U USB receiver (an rtl-sdr dongle) or a HackRF One into
a wide-band spectrum scanner. It runs rtl_power (or hackrf_sweep) once per sweep
over the chosen range and shows the levels as a spectrum chart with held maximums and marked peaks, a
waterfall that gains one row per sweep, and a frequency monitor that lists
every peak frequency found so far.")

set(CPACK_DEBIAN_LIBIMD_PACKAGE_NAME libimd1)
set(CPACK_DEBIAN_LIBIMD_PACKAGE_SECTION libs)
# A shlibs file, so that programs built against libimd depend on libimd1 of
# at least the version they were built with (the library keeps its ABI
# within a major version).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The loader's cache is renewed by dpkg's ldconfig trigger; the postinst and
# postrm stand in for the ones cpack would write to call ldconfig by hand.
set(CPACK_DEBIAN_LIBIMD_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/triggers
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
  ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_COMPONENT_LIBIMD_DESCRIPTION "intermodulation-free frequency planning library
libimd picks, from an ordered list of candidate frequencies, a set of
transmitters whose intermodulation products stay clear of every transmitter,
ranks and validates such sets, and plans ranked lists of usable frequencies at
three levels of strictness. It has a C interface and needs only the C library.")

set(CPACK_DEBIAN_LIBIMD-DEV_PACKAGE_NAME libimd-dev)
set(CPACK_DEBIAN_LIBIMD-DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_LIBIMD-DEV_DEPENDS libimd)
set(CPACK_COMPONENT_LIBIMD-DEV_DESCRIPTION "intermodulation-free frequency planning library - development files
The header imd.h, the CMake package imd (target imd::imd), the pkg-config
file libimd.pc and the manual page libimd(3) for building programs against
libimd.")

set(CPACK_DEBIAN_IMDPLAN_PACKAGE_NAME imdplan)
set(CPACK_DEBIAN_IMDPLAN_PACKAGE_SECTION hamradio)
# dpkg-shlibdeps finds libimd.so.1 in the build; the dependency on libimd1
# comes from the component's DEPENDS.
if(TARGET imd)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/libimd)
endif()
set(CPACK_COMPONENT_IMDPLAN_DEPENDS libimd)
set(CPACK_COMPONENT_IMDPLAN_DESCRIPTION "command-line frequency planner free of intermodulation products
imdplan plans, checks and lists transmitter frequencies with libimd: it reads
candidate and fixed frequencies from files and writes plans, conflicts and
products as text, CSV or JSON.")

include(CPack)
