# Lectio stream decoders beside zlib's inflate and libjpeg-turbo on the same data.
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
add_executable(lectio-filters_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-filters_bench.cpp)
target_link_libraries(lectio-filters_bench PRIVATE
  lectio_core benchmark::benchmark_main ZLIB::ZLIB JPEG::JPEG kel_warnings)

# Baseline JPEG decoding as whole processes beside djpeg: our side is a program that decodes
# a JPEG file to a PPM.
add_executable(lectio-dct-decode ${CMAKE_CURRENT_LIST_DIR}/lectio-dct-decode.cpp)
target_link_libraries(lectio-dct-decode PRIVATE lectio_core kel_warnings)
# The C++ runtime goes into the program, as the decoder already does: loading and relocating
# the shared one costs more at start than a small JPEG's decoding, and a megabyte of memory,
# none of it the decoder's (djpeg is C). Not under the sanitizers, which bring their own.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT KEL_SANITIZE)
  target_link_options(lectio-dct-decode PRIVATE -static-libstdc++ -static-libgcc)
endif()
add_executable(lectio-dct_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-dct_bench.cpp)
target_link_libraries(lectio-dct_bench PRIVATE ZLIB::ZLIB JPEG::JPEG kel_warnings)
add_dependencies(lectio-dct_bench lectio-dct-decode)
target_compile_definitions(lectio-dct_bench PRIVATE
  LECTIO_DCT_DECODE="$<TARGET_FILE:lectio-dct-decode>")

# The JBIG2 decoder beside jbig2dec; the data come from the tests' JBIG2 writer.
add_executable(lectio-jbig2_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-jbig2_bench.cpp)
target_include_directories(lectio-jbig2_bench PRIVATE ${PROJECT_SOURCE_DIR}/lectio/core/tests)
# The quiet settings it builds come with the content interpreter.
target_link_libraries(lectio-jbig2_bench PRIVATE lectio_content lectio_core benchmark::benchmark_main
  kel_warnings)

# The content interpreter over every page of a large manual, beside mutool trace.
add_executable(lectio-interp_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-interp_bench.cpp)
target_link_libraries(lectio-interp_bench PRIVATE lectio_document benchmark::benchmark_main
  kel_warnings)

# Pages drawn to pixels through the reader and the raster renderer, beside mutool draw.
add_executable(lectio-render_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-render_bench.cpp)
target_link_libraries(lectio-render_bench PRIVATE lectio_reader benchmark::benchmark_main
  kel_warnings)

# Page 1 of long documents, and a range of pages, drawn by lectio-render and by mutool draw
# as whole processes.
add_executable(lectio-pageone_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-pageone_bench.cpp)
target_link_libraries(lectio-pageone_bench PRIVATE kel_warnings)
add_dependencies(lectio-pageone_bench lectio-render)
target_compile_definitions(lectio-pageone_bench PRIVATE LECTIO_RENDER="$<TARGET_FILE:lectio-render>")

# A page of tiling patterns drawn by lectio-render and by mutool draw as whole processes.
add_executable(lectio-patterns-process_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-patterns-process_bench.cpp)
target_link_libraries(lectio-patterns-process_bench PRIVATE kel_warnings)
add_dependencies(lectio-patterns-process_bench lectio-render)
target_compile_definitions(lectio-patterns-process_bench PRIVATE
  LECTIO_RENDER="$<TARGET_FILE:lectio-render>")

# Pages whose cost is in their pictures (a 12-megapixel JPEG, a one-bit scan, soft masks)
# drawn by lectio-render and by mutool draw as whole processes.
add_executable(lectio-images_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-images_bench.cpp)
target_link_libraries(lectio-images_bench PRIVATE ZLIB::ZLIB JPEG::JPEG kel_warnings)
add_dependencies(lectio-images_bench lectio-render)
target_compile_definitions(lectio-images_bench PRIVATE LECTIO_RENDER="$<TARGET_FILE:lectio-render>")

# Pages of shapes the other benches do not make (a JPEG 2000 picture, a text clip over a
# picture, a Type 3 bitmap font) drawn by lectio-render and by mutool draw as whole processes.
add_executable(lectio-shapes_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-shapes_bench.cpp)
target_link_libraries(lectio-shapes_bench PRIVATE ZLIB::ZLIB JPEG::JPEG kel_warnings)
add_dependencies(lectio-shapes_bench lectio-render)
target_compile_definitions(lectio-shapes_bench PRIVATE LECTIO_RENDER="$<TARGET_FILE:lectio-render>")

# Pages whose cost is memory or a costly colour (1-bit A4 scans in CCITT G4 and JBIG2, a path
# of a million segments, a DeviceN picture, a fine tiling, blend modes) drawn by lectio-render
# and by mutool draw as whole processes.
add_executable(lectio-heavy-pages_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-heavy-pages_bench.cpp)
target_include_directories(lectio-heavy-pages_bench PRIVATE ${PROJECT_SOURCE_DIR}/lectio/core/tests)
target_link_libraries(lectio-heavy-pages_bench PRIVATE lectio_core ZLIB::ZLIB JPEG::JPEG kel_warnings)
add_dependencies(lectio-heavy-pages_bench lectio-render)
target_compile_definitions(lectio-heavy-pages_bench PRIVATE
  LECTIO_RENDER="$<TARGET_FILE:lectio-render>")

# Text at thumbnail sizes (50,000 small strings in a CFF and a TrueType font, manuals at
# 36 dpi) drawn by lectio-render and by mutool draw as whole processes.
add_executable(lectio-glyphs_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-glyphs_bench.cpp)
target_link_libraries(lectio-glyphs_bench PRIVATE ZLIB::ZLIB JPEG::JPEG kel_warnings)
add_dependencies(lectio-glyphs_bench lectio-render)
target_compile_definitions(lectio-glyphs_bench PRIVATE LECTIO_RENDER="$<TARGET_FILE:lectio-render>")

# Every page of the shipped manuals, drawn by lectio-render and by mutool draw as whole
# processes, one process a manual on each side.
add_executable(lectio-manuals_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-manuals_bench.cpp)
target_include_directories(lectio-manuals_bench PRIVATE ${PROJECT_SOURCE_DIR}/testing/include)
target_link_libraries(lectio-manuals_bench PRIVATE kel_warnings)
add_dependencies(lectio-manuals_bench lectio-render)
target_compile_definitions(lectio-manuals_bench PRIVATE LECTIO_RENDER="$<TARGET_FILE:lectio-render>")

# The JBIG2 decoder and jbig2dec as whole processes: the small decoding program, and the
# bench that runs it beside jbig2dec.
add_executable(lectio-jbig2-decode ${CMAKE_CURRENT_LIST_DIR}/lectio-jbig2-decode.cpp)
target_link_libraries(lectio-jbig2-decode PRIVATE lectio_core kel_warnings)
add_executable(lectio-jbig2-process_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-jbig2-process_bench.cpp)
target_include_directories(lectio-jbig2-process_bench PRIVATE ${PROJECT_SOURCE_DIR}/lectio/core/tests)
target_link_libraries(lectio-jbig2-process_bench PRIVATE lectio_core kel_warnings)
add_dependencies(lectio-jbig2-process_bench lectio-jbig2-decode)
target_compile_definitions(lectio-jbig2-process_bench PRIVATE
  LECTIO_JBIG2_DECODE="$<TARGET_FILE:lectio-jbig2-decode>")

# Single pages of Debian manuals the project does not ship (installed only by
# scripts/install-deps --bench-documents), drawn by lectio-render and by mutool draw as whole
# processes pinned to one core.
add_executable(lectio-debian-manuals_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-debian-manuals_bench.cpp)
target_link_libraries(lectio-debian-manuals_bench PRIVATE kel_warnings)
add_dependencies(lectio-debian-manuals_bench lectio-render)
target_compile_definitions(lectio-debian-manuals_bench PRIVATE
  LECTIO_RENDER="$<TARGET_FILE:lectio-render>")

# Pages whose cost is in the document around them (AES-256 and AES-128 files, widgets without
# appearance streams) drawn by lectio-render and by mutool draw as whole processes.
add_executable(lectio-documents_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-documents_bench.cpp)
target_link_libraries(lectio-documents_bench PRIVATE ZLIB::ZLIB JPEG::JPEG kel_warnings)
add_dependencies(lectio-documents_bench lectio-render)
target_compile_definitions(lectio-documents_bench PRIVATE
  LECTIO_RENDER="$<TARGET_FILE:lectio-render>")

# Pictures of 5 and 8 inks under sampled and calculator tints, and Type 3 fonts of large glyph
# procedures, drawn by lectio-render and by mutool draw as whole processes.
add_executable(lectio-inks-glyphs_bench ${CMAKE_CURRENT_LIST_DIR}/lectio-inks-glyphs_bench.cpp)
target_link_libraries(lectio-inks-glyphs_bench PRIVATE ZLIB::ZLIB JPEG::JPEG kel_warnings)
add_dependencies(lectio-inks-glyphs_bench lectio-render)
target_compile_definitions(lectio-inks-glyphs_bench PRIVATE
  LECTIO_RENDER="$<TARGET_FILE:lectio-render>")
