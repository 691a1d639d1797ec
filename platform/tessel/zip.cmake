# Zip half of tessel: deflate, archives in memory and on disk over minizip and zlib.
target_sources(tessel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/Deflate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Crc32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ZipIo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ZipEntryData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ZipDirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ZipWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ZipBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/SafeExtract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/DovoviUtils.cpp)

kel_add_test(tessel_zip_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/Crc32_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/Deflate_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipBuffer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ZipDirectory_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DovoviUtils_test.cpp
  LIBS tessel ZLIB::ZLIB)

kel_add_fuzz_target(tessel_zip_buffer_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/ZipBuffer_fuzz.cpp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/zip_corpus
  LIBS tessel)

# Counts and sizes an archive only claims, with operator new failing above the stated bound
# (its own program: operator new is replaced).
kel_add_test(tessel_zip_claim_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ZipClaims_test.cpp
  LIBS tessel kel_failing_allocations)
