# lectio-corpus: Lectio's document reader over a folder of PDFs, one child process
# and one line per file (run by hand; see README).
add_executable(lectio-corpus ${CMAKE_CURRENT_LIST_DIR}/lectio-corpus.cpp)
target_link_libraries(lectio-corpus PRIVATE lectio_document kel_warnings)

# lectio-interp-corpus: every page of a folder of PDFs through the interpreter,
# compared with mutool's trace (run by hand; see its header).
add_executable(lectio-interp-corpus ${CMAKE_CURRENT_LIST_DIR}/lectio-interp-corpus.cpp)
target_link_libraries(lectio-interp-corpus PRIVATE lectio_document_trace_comparison kel_warnings)
target_include_directories(lectio-interp-corpus PRIVATE ${PROJECT_SOURCE_DIR}/testing/include)

# Page 1, the middle and the last page of flat and balanced page trees drawn by
# lectio-render beside mutool draw, and every object read by lectio-corpus beside
# mutool clean -d, as whole processes.
add_executable(lectio-pagetree-process_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-pagetree-process_bench.cpp)
target_link_libraries(lectio-pagetree-process_bench PRIVATE kel_warnings)
add_dependencies(lectio-pagetree-process_bench lectio-render lectio-corpus)
target_compile_definitions(lectio-pagetree-process_bench PRIVATE
  LECTIO_RENDER="$<TARGET_FILE:lectio-render>" LECTIO_CORPUS="$<TARGET_FILE:lectio-corpus>")
