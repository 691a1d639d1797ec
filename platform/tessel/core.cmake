# Core half of tessel: files and folders, paths, text conversion, Base64, string builders,
# threads, timers and critical sections.
target_sources(tessel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/StringExt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Utf8Converter.cpp)

kel_add_test(tessel_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/StringExt_test.cpp
  LIBS tessel)
