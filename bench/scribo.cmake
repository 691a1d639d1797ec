# Scribo: writing documents of many pages (serialiser, cross-reference table, Flate).
add_executable(scribo_bench ${CMAKE_CURRENT_LIST_DIR}/scribo_bench.cpp)
target_link_libraries(scribo_bench PRIVATE scribo_core benchmark::benchmark kel_warnings)
