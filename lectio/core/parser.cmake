# Lexer and parser, filter chain, decryption, cross-reference table and the
# standard security handler of the object layer, with their tests and fuzz targets.
target_sources(lectio_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CMapTokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Decrypt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DictionarySkim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DecryptPrimitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilterChain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecurityHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XRefObjectStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XRefRepair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XRefSections.cpp
)

set(_parser_tests ${CMAKE_CURRENT_LIST_DIR}/tests)
# zlib only encodes test data.
set(_FilterChain_test_libs ZLIB::ZLIB)
foreach(_unit IN ITEMS CMapTokenizer DecryptPrimitives Decrypt DictionarySkim FilterChain Lexer Parser
                       XRefTable SecurityHandler)
  kel_add_test(lectio_core_${_unit}_test
    SOURCES ${_parser_tests}/${_unit}_test.cpp
    LIBS lectio_core ${_${_unit}_test_libs})
  target_include_directories(lectio_core_${_unit}_test PRIVATE ${_parser_tests})
endforeach()

foreach(_unit IN ITEMS Lexer Parser XRefTable)
  lectio_add_fuzz_target(lectio_core_${_unit}_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/${_unit}_fuzz.cpp
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/${_unit}
    LIBS lectio_core)
endforeach()
