# Checks the stand-in library against the tool that loads it: it defines
# exactly the libhackrf functions the tool imports, no more, and carries the
# real library's soname.
# Arguments: LIBRARY, TOOL, NM, OBJDUMP.

function(names_from output pattern result)
  string(REPLACE "\n" ";" nm_lines "${output}")
  set(names "")
  foreach(line IN LISTS nm_lines)
    if(line MATCHES "${pattern}")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(SORT names)
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${NM} -D ${TOOL} OUTPUT_VARIABLE tool_out RESULT_VARIABLE tool_rc)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE lib_out RESULT_VARIABLE lib_rc)
if(NOT tool_rc EQUAL 0 OR NOT lib_rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${TOOL} or ${LIBRARY}")
endif()
names_from("${tool_out}" "^ +U (hackrf_[a-z_]+)" imported)
names_from("${lib_out}" "^[0-9a-fA-F]+ [A-Za-z] ([^@ ]+)" exported)
if(NOT imported)
  message(FATAL_ERROR "${TOOL} imports no hackrf_ functions")
endif()
if(NOT exported STREQUAL imported)
  message(FATAL_ERROR "exports differ from the tool's imports\n  imported: ${imported}\n  exported: ${exported}")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE dump_rc)
if(NOT dump_rc EQUAL 0 OR NOT dump MATCHES "SONAME +libhackrf\\.so\\.0\n")
  message(FATAL_ERROR "${LIBRARY} does not carry the soname libhackrf.so.0")
endif()
list(LENGTH exported count)
message(STATUS "${count} functions, exactly those ${TOOL} imports")
