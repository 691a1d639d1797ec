# Helpers to declare unit tests and fuzz targets.
include(GoogleTest)

set(KEL_TESTING_DIR ${CMAKE_CURRENT_LIST_DIR}/../testing)
set(KEL_TEST_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../testing/lsan.supp"
  "KEL_SOFT_CHECKS_ABORT=1")
# The thread sanitizer build: a race or lock-order report fails the test; its suppression
# file names third-party libraries only.
if(KEL_TSAN)
  list(APPEND KEL_TEST_ENVIRONMENT
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/../testing/tsan.supp")
endif()

# Seconds a test program may take to list its tests (checked by kel_build_checks).
set(KEL_TEST_DISCOVERY_TIMEOUT 600)

# The sanitizer build compiles the test and replay programs' own sources unoptimised:
# they are heavy with GoogleTest's templates and light at run time, g++ takes a quarter
# of the time over them at -O0 that it takes at -O2, and the libraries they test keep
# the build type's optimisation.
set(KEL_TEST_COMPILE_OPTIONS)
if(KEL_SANITIZE OR KEL_TSAN)
  set(KEL_TEST_COMPILE_OPTIONS -O0)
endif()

# The replay driver of the fuzz targets (see kel_add_fuzz_target), compiled once for all.
if(NOT KEL_FUZZ)
  add_library(kel_fuzz_replay OBJECT ${KEL_TESTING_DIR}/fuzz_replay_main.cpp)
  set_target_properties(kel_fuzz_replay PROPERTIES KEL_TEST_CODE ON)
  target_compile_options(kel_fuzz_replay PRIVATE ${KEL_TEST_COMPILE_OPTIONS})
  target_link_libraries(kel_fuzz_replay PRIVATE kel_warnings)
endif()

# The programs that hold cost tables (kel_test/CostGrowth.h's rows, growth per doubling):
# the test command builds and runs their cost tables in the Release build as well, where
# the optimiser leaves the measured work fastest.
add_custom_target(kel_cost_tables)

# kel_add_test(NAME SOURCES file... [LIBS lib...])
# Builds a GoogleTest program and registers each of its tests with CTest.
function(kel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES KEL_TEST_CODE ON)
  target_compile_options(${name} PRIVATE ${KEL_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main kel_warnings)
  target_include_directories(${name} PRIVATE ${KEL_TESTING_DIR}/include)
  target_compile_definitions(${name} PRIVATE
    KEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The tests are listed when CTest starts, by running the program; a sanitizer build's
  # program on a busy machine took longer than CMake's five seconds to list them, which
  # stopped the whole test run.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${KEL_TEST_DISCOVERY_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_LIST ${name}_TESTS)
  # The discovery step flattens a list given as PROPERTIES, so that only the first
  # variable would reach the tests; a script run after it sets the whole environment.
  set(environment_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${environment_script}
    "set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${KEL_TEST_ENVIRONMENT}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_script})
  foreach(source ${ARG_SOURCES})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(STRINGS ${path} rows REGEX "ExpectLinearGrowth" LIMIT_COUNT 1)
    if(rows)
      add_dependencies(kel_cost_tables ${name})
      break()
    endif()
  endforeach()
endfunction()

# kel_add_fuzz_target(NAME SOURCES file... CORPUS dir [LIBS lib...] [REPLAY_SAMPLE n])
# With KEL_FUZZ (clang) this is a libFuzzer program, and its test is a short fuzzing
# run from the seed corpus. Otherwise the same entry point is linked with a replay
# driver and its test feeds it every seed, so the seeds run under the sanitizers.
# REPLAY_SAMPLE, for a target whose every input is slow, has that test replay each
# seed with n of its damaged copies; the program run by hand without "--sample"
# replays them all.
function(kel_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS;REPLAY_SAMPLE" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES KEL_TEST_CODE ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kel_warnings)
  # The gtest-free test helpers (the scratch folder) serve fuzz targets too.
  target_include_directories(${name} PRIVATE ${KEL_TESTING_DIR}/include)
  if(KEL_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(test_name ${name}.fuzz)
    add_test(NAME ${test_name}
      COMMAND ${name} -runs=20000 -max_len=65536 ${ARG_CORPUS})
  else()
    set(test_name ${name}.seeds)
    target_compile_options(${name} PRIVATE ${KEL_TEST_COMPILE_OPTIONS})
    target_link_libraries(${name} PRIVATE kel_fuzz_replay)
    set(sample)
    if(ARG_REPLAY_SAMPLE)
      set(sample --sample=${ARG_REPLAY_SAMPLE})
    endif()
    add_test(NAME ${test_name} COMMAND ${name} ${sample} ${ARG_CORPUS})
  endif()
  set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${KEL_TEST_ENVIRONMENT}")
endfunction()
