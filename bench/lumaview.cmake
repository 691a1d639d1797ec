# lumaview beside feh: a large JPEG from start until shown, whole processes on a virtual display.
find_package(X11 REQUIRED)
add_executable(lumaview-show_bench ${CMAKE_CURRENT_LIST_DIR}/lumaview-show_bench.cpp)
target_link_libraries(lumaview-show_bench PRIVATE X11::X11 kel_warnings)
add_dependencies(lumaview-show_bench lumaview)
target_compile_definitions(lumaview-show_bench PRIVATE LUMAVIEW_PROGRAM="$<TARGET_FILE:lumaview>"
  KEL_WITH_XVFB="${PROJECT_SOURCE_DIR}/scripts/with-xvfb")
