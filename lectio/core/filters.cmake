# Stream decoders of the object layer, their tests and their fuzz targets.
target_sources(lectio_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/filter-ascii85.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-asciihex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-ccitt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-ccitt-codes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-dct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-dct-bands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-dct-headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-dct-idct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-dct-idct-avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-dct-reduced.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-dct-rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-dct-rows-avx2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-dct-scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-flate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-jbig2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-jbig2-arith.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-jbig2-bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-jbig2-generic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-jbig2-halftone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-jbig2-huffman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-jbig2-mmr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-jbig2-segments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-jbig2-text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-jbig2-symbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-lzw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filter-runlength.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JPXStream2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpxDecode.cpp
)
# The inverse DCT's eight-lane form and the sixteen-pixel colour conversion are built for
# AVX2 in their own files and called only where the processor has it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/filter-dct-idct-avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filter-dct-rows-avx2.cpp
    PROPERTIES COMPILE_OPTIONS -mavx2)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/filter-dct-idct.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filter-dct-idct-avx2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filter-dct-rows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filter-dct-rows-avx2.cpp
    PROPERTIES COMPILE_DEFINITIONS KEL_DCT_AVX2)
endif()
# JPEG 2000 decodes with Debian's OpenJPEG, its handles held by the picture encoders kit's owners.
target_link_libraries(lectio_core PRIVATE cximage_openjpeg)
# The MQ coder's probability table is pictor's, shared with its encoder; the tests' JBIG2
# writer reads it too.
target_link_libraries(lectio_core PUBLIC pictor)

find_package(ZLIB REQUIRED)
set(_filter_tests ${CMAKE_CURRENT_LIST_DIR}/tests)
# zlib stands beside our inflater only as the encoder of test data.
set(_filter_flate_test_libs ZLIB::ZLIB)
# The fuzz targets quiet the error reports with reader settings, which are built
# with the content interpreter.
foreach(_filter IN ITEMS asciihex ascii85 lzw runlength flate ccitt dct jbig2)
  kel_add_test(lectio_filter_${_filter}_test
    SOURCES ${_filter_tests}/filter-${_filter}_test.cpp
    LIBS lectio_core ${_filter_${_filter}_test_libs})
  lectio_add_fuzz_target(lectio_filter_${_filter}_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/filter-${_filter}_fuzz.cpp
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/filter-${_filter}
    LIBS lectio_content lectio_core)
endforeach()

kel_add_test(lectio_core_JPXStream2_test
  SOURCES ${_filter_tests}/JPXStream2_test.cpp
  LIBS lectio_core)
# The decoder while allocations fail one by one (its own program: operator new is replaced).
kel_add_test(lectio_core_jpx_no_memory_test
  SOURCES ${_filter_tests}/JpxNoMemory_test.cpp
  LIBS lectio_core kel_failing_allocations)
lectio_add_fuzz_target(lectio_filter_jpx_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/filter-jpx_fuzz.cpp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/filter-jpx
  LIBS lectio_content lectio_core)
