# Lectio stream decoders beside zlib's inflate and libjpeg-turbo on the same data.
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
add_executable(lectio-filters_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-filters_bench.cpp)
target_link_libraries(lectio-filters_bench PRIVATE
  lectio_core benchmark::benchmark_main ZLIB::ZLIB JPEG::JPEG kel_warnings)
