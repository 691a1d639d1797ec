# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Our own code builds with these; third-party code is never compiled here. The test
# command (and so CI) turns every warning into an error in the product code with g++, in
# the sanitizer build and in the release build it compiles beside it; test programs, fuzz
# targets and benchmarks (KEL_TEST_CODE set) only warn.
option(KEL_WERROR "Treat warnings in the project's product code as errors (g++)" OFF)
add_library(kel_warnings INTERFACE)
target_compile_options(kel_warnings INTERFACE -Wall -Wextra)
if(KEL_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(kel_warnings INTERFACE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:KEL_TEST_CODE>>>:-Werror>)
endif()

if(KEL_SANITIZE)
  set(KEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  # Line tables are all the sanitizers' reports need; full debug information made
  # the build several times larger and slower to link.
  add_compile_options(${KEL_SANITIZER_FLAGS} -g1)
  add_link_options(${KEL_SANITIZER_FLAGS})
endif()

# ThreadSanitizer cannot share a program with AddressSanitizer: its own build directory.
if(KEL_TSAN AND KEL_SANITIZE)
  message(FATAL_ERROR "KEL_TSAN and KEL_SANITIZE exclude each other: configure a build of each")
endif()
if(KEL_TSAN)
  set(KEL_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${KEL_SANITIZER_FLAGS} -g1)
  add_link_options(${KEL_SANITIZER_FLAGS})
endif()

if(KEL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KEL_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
if(KEL_FUZZ)
  # Instrument everything so that libFuzzer sees coverage of the libraries too.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
