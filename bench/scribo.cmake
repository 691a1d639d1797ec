# Scribo: writing documents of many pages (serialiser, cross-reference table, Flate).
add_executable(scribo_bench ${CMAKE_CURRENT_LIST_DIR}/scribo_bench.cpp)
target_link_libraries(scribo_bench PRIVATE scribo_internal benchmark::benchmark kel_warnings)
target_include_directories(scribo_bench PRIVATE ${PROJECT_SOURCE_DIR}/scribo)

# scribo-sequences: seeded random call sequences through the renderer and Lectio's editing
# bridge, each file judged by qpdf, pikepdf and mutool (scribo-sequences/run.py; see README).
add_executable(scribo-sequences ${CMAKE_CURRENT_LIST_DIR}/scribo-sequences.cpp)
target_link_libraries(scribo-sequences PRIVATE lectio_reader scribo sealkit pictor tessel fontlookup_testing
  kel_warnings)

# A short seeded run of the structural variants of the editing inputs (scribo-variants; see
# README): each variant edited by its own seed and judged; any finding fails the test.
add_test(NAME scribo_variants_short
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/scribo-variants/variants.py run
          $<TARGET_FILE:scribo-sequences> ${CMAKE_CURRENT_BINARY_DIR}/scribo-variants-short 1 6)

# scribo-copy: pages drawn by the reader onto Scribo's renderer and saved (judged by
# bench/pagegen/copy_pages.py; see README).
add_executable(scribo-copy ${CMAKE_CURRENT_LIST_DIR}/scribo-copy.cpp)
target_link_libraries(scribo-copy PRIVATE lectio_reader scribo pictor tessel fontlookup_testing
  kel_warnings)

# Short seeded runs of the two judges (see README): edits of pages holding large, deep and
# odd entries, judged by pikepdf; generated pages copied through Scribo's renderer, judged
# by mutool and ghostscript against the page itself. Any finding fails the test.
add_test(NAME scribo_entries_short
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/scribo-entries/entries.py run
          $<TARGET_FILE:scribo-sequences> ${CMAKE_CURRENT_BINARY_DIR}/scribo-entries-short 1 6 1
          --fail-on-finding)
add_test(NAME scribo_copy_short
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/pagegen/copy_pages.py run --seed 1 --pages 40
          --jobs 1 --out ${CMAKE_CURRENT_BINARY_DIR}/scribo-copy-short
          --copy $<TARGET_FILE:scribo-copy> --fail-on-fault)
