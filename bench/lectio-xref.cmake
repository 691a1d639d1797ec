# Lectio loading every page and fetching every object of a large PDF, beside
# mutool and qpdf on the same file.
add_executable(lectio-xref_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-xref_bench.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(lectio-xref_bench PRIVATE lectio_document benchmark::benchmark_main ZLIB::ZLIB
  kel_warnings)
