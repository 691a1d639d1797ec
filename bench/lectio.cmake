# Lectio stream decoders beside zlib's inflate and libjpeg-turbo on the same data.
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
add_executable(lectio-filters_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-filters_bench.cpp)
target_link_libraries(lectio-filters_bench PRIVATE
  lectio_core benchmark::benchmark_main ZLIB::ZLIB JPEG::JPEG kel_warnings)

# The JBIG2 decoder beside jbig2dec; the data come from the tests' JBIG2 writer.
add_executable(lectio-jbig2_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-jbig2_bench.cpp)
target_include_directories(lectio-jbig2_bench PRIVATE ${PROJECT_SOURCE_DIR}/lectio/core/tests)
# The quiet settings it builds come with the content interpreter.
target_link_libraries(lectio-jbig2_bench PRIVATE lectio_content lectio_core benchmark::benchmark_main
  kel_warnings)

# The content interpreter over every page of a large manual, beside mutool trace.
add_executable(lectio-interp_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-interp_bench.cpp)
target_link_libraries(lectio-interp_bench PRIVATE lectio_document benchmark::benchmark_main
  kel_warnings)
