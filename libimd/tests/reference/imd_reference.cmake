# The straightforward model of the planner, shared by the differential tests and the
# benchmarks. Either directory may include this first; the target is defined once.
if(NOT TARGET imd_reference)
  add_library(imd_reference STATIC "${CMAKE_CURRENT_LIST_DIR}/imd_reference.cpp")
  target_include_directories(imd_reference PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
  target_link_libraries(imd_reference PRIVATE common_options)
  set_target_properties(imd_reference PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # The exposure term is a multiply and an add, each rounded on its own: no fused multiply-add.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(imd_reference PRIVATE -ffp-contract=off)
    # The model is checked, not debugged, in the sanitizer build: optimised, its large
    # comparisons take seconds there instead of minutes, and the sanitizers still watch it.
    if(ENABLE_SANITIZERS)
      target_compile_options(imd_reference PRIVATE -O2)
    endif()
  endif()
endif()
