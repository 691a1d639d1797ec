# Lectio loading every page and fetching every object of a large PDF, beside
# mutool and qpdf on the same file.
add_executable(lectio-xref_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-xref_bench.cpp)
target_link_libraries(lectio-xref_bench PRIVATE lectio_document benchmark::benchmark_main kel_warnings)
