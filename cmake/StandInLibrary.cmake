# Stand-in device libraries (tools/virtual-*): shared libraries with a system
# library's file name and soname, written to a folder of their own, which the
# system's tool loads through LD_LIBRARY_PATH. Never installed.

# The targets compiled into a stand-in take the shared warnings but never the
# sanitizers: the library runs inside a tool built without them, where a
# sanitized library would fail to load.
function(stand_in_compile_options)
  foreach(target IN LISTS ARGN)
    if(ENABLE_SANITIZERS)
      target_compile_features(${target} PRIVATE c_std_99)
      target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wformat=2)
    else()
      target_link_libraries(${target} PRIVATE common_options)
    endif()
  endforeach()
endfunction()

#   add_stand_in_library(TARGET FILE_NAME DIR SOURCES file... [LINK library...])
# builds DIR/FILE_NAME (e.g. librtlsdr.so.0) with the soname FILE_NAME,
# exporting only what its sources mark with default visibility.
function(add_stand_in_library target file_name dir)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "SOURCES;LINK")
  add_library(${target} SHARED ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${file_name}"
    SUFFIX ""
    NO_SONAME ON
    C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY "${dir}")
  target_link_options(${target} PRIVATE -Wl,-soname,${file_name} -Wl,--no-undefined)
  stand_in_compile_options(${target})
endfunction()
