# libFuzzer targets, and the replay of their corpora as ordinary tests.
#
#   add_fuzz_target(<name> SOURCES <files>... LIBRARIES <targets>... [MAX_LEN <bytes>])
#
# called from a fuzz/ folder beside the code it exercises. The sources define
# LLVMFuzzerTestOneInput (and may define LLVMFuzzerInitialize). The corpus is
# fuzz/corpus/<name>/: a few seeds, and every input that once crashed, leaked
# or ran too slowly, kept as a regression file named after what it showed.
#
# With ENABLE_FUZZERS (clang only) the tree is built with libFuzzer's coverage
# instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer, and each
# call adds:
#   - the fuzzer <name> (also built by the target `fuzzers`);
#   - the test fuzz_<name> (label `fuzzing`): FUZZ_SECONDS of fuzzing from the
#     corpus; new inputs go to <build>/fuzz-corpus/<name>, findings to
#     <build>/fuzz-artifacts/<name>. A crash, a leak, a sanitizer report or an
#     input slower than FUZZ_INPUT_TIMEOUT fails it.
# Otherwise, with BUILD_TESTING, each call adds:
#   - <name>_replay, built with the tree's compiler and options (sanitizers
#     too in a sanitizer build) and a main that feeds every corpus file to
#     LLVMFuzzerTestOneInput once;
#   - the test <name>_corpus (label `fuzz`) that replays the corpus.
set(FUZZ_SECONDS 45 CACHE STRING "Seconds each fuzz_<name> test fuzzes")
set(FUZZ_INPUT_TIMEOUT 10 CACHE STRING "Seconds one input may take before a fuzz run fails")

set(FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzzing/replay_main.cpp)

if(ENABLE_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ENABLE_FUZZERS needs clang with libFuzzer: "
                        "configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # The fuzz runs are tests of their own, whatever BUILD_TESTING says.
  enable_testing()
  add_custom_target(fuzzers)
endif()

function(add_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "MAX_LEN" "SOURCES;LIBRARIES")
  if(NOT FUZZ_SOURCES)
    message(FATAL_ERROR "add_fuzz_target(${name}): SOURCES missing")
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "add_fuzz_target(${name}): no corpus folder ${corpus}")
  endif()

  if(ENABLE_FUZZERS)
    add_executable(${name} ${FUZZ_SOURCES})
    target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES} common_options)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name})

    set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts/${name})
    file(MAKE_DIRECTORY ${work} ${artifacts})
    set(options
      -max_total_time=${FUZZ_SECONDS}
      -timeout=${FUZZ_INPUT_TIMEOUT}
      -print_final_stats=1
      -artifact_prefix=${artifacts}/)
    if(FUZZ_MAX_LEN)
      list(APPEND options -max_len=${FUZZ_MAX_LEN})
    endif()
    # The first folder receives new inputs; the source corpus is only read.
    add_test(NAME fuzz_${name} COMMAND ${name} ${options} ${work} ${corpus})
    math(EXPR limit "${FUZZ_SECONDS} * 2 + 120")
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzzing TIMEOUT ${limit})
  elseif(BUILD_TESTING)
    add_executable(${name}_replay ${FUZZ_SOURCES} ${FUZZ_REPLAY_MAIN})
    target_link_libraries(${name}_replay PRIVATE ${FUZZ_LIBRARIES} common_options)
    add_test(NAME ${name}_corpus COMMAND ${name}_replay ${corpus})
    set_tests_properties(${name}_corpus PROPERTIES LABELS fuzz TIMEOUT 120)
  endif()
endfunction()
