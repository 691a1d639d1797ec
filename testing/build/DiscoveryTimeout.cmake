# cmake -D BUILD_DIR=... -D MINIMUM=seconds -P DiscoveryTimeout.cmake
# Fails unless every test program's listing step (gtest_discover_tests' include files) may
# take at least MINIMUM seconds: a short limit fails the whole test run on a busy machine.
file(GLOB_RECURSE includes "${BUILD_DIR}/*_include.cmake")
set(checked 0)
foreach(include IN LISTS includes)
  file(STRINGS "${include}" lines REGEX "TEST_DISCOVERY_TIMEOUT")
  if(NOT lines)
    continue()
  endif()
  string(REGEX MATCH "TEST_DISCOVERY_TIMEOUT[^0-9]*([0-9]+)" found "${lines}")
  if(NOT found OR CMAKE_MATCH_1 LESS MINIMUM)
    message(FATAL_ERROR "${include}: tests are listed with a limit of ${CMAKE_MATCH_1} s, "
                        "less than ${MINIMUM} s")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no test listing step found under ${BUILD_DIR}")
endif()
message(STATUS "${checked} test programs list their tests with a limit of at least ${MINIMUM} s")
