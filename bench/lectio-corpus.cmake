# lectio-corpus: Lectio's document reader over a folder of PDFs, one child process
# and one line per file (run by hand; see README).
add_executable(lectio-corpus ${CMAKE_CURRENT_LIST_DIR}/lectio-corpus.cpp)
target_link_libraries(lectio-corpus PRIVATE lectio_document kel_warnings)

# lectio-interp-corpus: every page of a folder of PDFs through the interpreter,
# compared with mutool's trace (run by hand; see its header).
add_executable(lectio-interp-corpus ${CMAKE_CURRENT_LIST_DIR}/lectio-interp-corpus.cpp)
target_link_libraries(lectio-interp-corpus PRIVATE lectio_document_trace_comparison kel_warnings)
target_include_directories(lectio-interp-corpus PRIVATE ${PROJECT_SOURCE_DIR}/testing/include)
