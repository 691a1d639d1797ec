# Scribo's fonts: subsetting a CJK font (beside pyftsubset) and writing pages of text.
add_executable(scribo-fonts_bench ${CMAKE_CURRENT_LIST_DIR}/scribo-fonts_bench.cpp)
target_link_libraries(scribo-fonts_bench PRIVATE scribo_internal benchmark::benchmark kel_warnings)
target_include_directories(scribo-fonts_bench PRIVATE ${PROJECT_SOURCE_DIR}/scribo)
