# Lectio loading every page and fetching every object of a large PDF, beside
# mutool and qpdf on the same file.
add_executable(lectio-xref_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-xref_bench.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(lectio-xref_bench PRIVATE lectio_document benchmark::benchmark_main ZLIB::ZLIB
  kel_warnings)

# The same as whole processes: this program reads every object in a mode of its own, beside
# mutool clean -d and a zlib floor run in another mode.
add_executable(lectio-xref-process_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-xref-process_bench.cpp)
target_link_libraries(lectio-xref-process_bench PRIVATE lectio_document ZLIB::ZLIB kel_warnings)
