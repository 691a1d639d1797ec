# lectio-corpus: Lectio's document reader over a folder of PDFs, one child process
# and one line per file (run by hand; see README).
add_executable(lectio-corpus ${CMAKE_CURRENT_LIST_DIR}/lectio-corpus.cpp)
target_link_libraries(lectio-corpus PRIVATE lectio_document kel_warnings)
