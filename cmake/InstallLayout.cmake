# Libraries go to Debian's multiarch folder (lib/x86_64-linux-gnu) whatever
# the prefix. GNUInstallDirs does so only for the prefix /usr, but the Debian
# packages come from the ordinary build (tools/package reuses it) and must put
# libimd where Debian keeps its libraries; under /usr/local the loader
# searches lib/<triplet> as well. Included before any GNUInstallDirs.
if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} AND CMAKE_LIBRARY_ARCHITECTURE
   AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (LIBDIR)")
endif()
