# Scribo: writing documents of many pages (serialiser, cross-reference table, Flate).
add_executable(scribo_bench ${CMAKE_CURRENT_LIST_DIR}/scribo_bench.cpp)
target_link_libraries(scribo_bench PRIVATE scribo_internal benchmark::benchmark kel_warnings)
target_include_directories(scribo_bench PRIVATE ${PROJECT_SOURCE_DIR}/scribo)
