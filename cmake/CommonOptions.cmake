# One INTERFACE target carries the compile options every target of the tree shares.
# Link it PRIVATE; nothing here leaks into installed interfaces.
add_library(common_options INTERFACE)
add_library(project::common_options ALIAS common_options)

target_compile_features(common_options INTERFACE cxx_std_20 c_std_99)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(common_options INTERFACE
    -Wall -Wextra -Wpedantic
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast>
    -Wshadow -Wformat=2)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer, for the sanitizer and the
# fuzzing builds.
set(SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

if(ENABLE_SANITIZERS)
  target_compile_options(common_options INTERFACE ${SANITIZER_FLAGS})
  target_link_options(common_options INTERFACE ${SANITIZER_FLAGS})
  # The leaks of system libraries that LeakSanitizer is to overlook, in every
  # program (each reason is in the file).
  target_sources(common_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${CMAKE_CURRENT_LIST_DIR}/sanitizers/suppressions.c>)
endif()

# A fuzzing build (cmake/Fuzzing.cmake): everything gets libFuzzer's coverage
# instrumentation and the sanitizers; only the fuzzers link libFuzzer itself.
if(ENABLE_FUZZERS)
  target_compile_options(common_options INTERFACE -fsanitize=fuzzer-no-link ${SANITIZER_FLAGS})
  target_link_options(common_options INTERFACE ${SANITIZER_FLAGS})
endif()
