# XML half of tessel: nodes, the pull reader and canonicalisation over libxml2.
target_sources(tessel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/XmlDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/XmlNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/XmlFileContent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/XmlLiteReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/XmlRootChildren.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/XmlCanonicalizator.cpp)

kel_add_test(tessel_xml_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/XmlNode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/XmlRootChildren_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/XmlLiteReader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/XmlCanonicalizator_test.cpp
  LIBS tessel)

# Parsing while allocations fail one by one (its own program: operator new is replaced).
kel_add_test(tessel_xml_no_memory_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/XmlNoMemory_test.cpp
  LIBS tessel kel_failing_allocations)

kel_add_fuzz_target(tessel_xml_node_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/XmlNode_fuzz.cpp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/xml_corpus
  LIBS tessel)

kel_add_fuzz_target(tessel_xml_reader_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/XmlLiteReader_fuzz.cpp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz/xml_corpus
  LIBS tessel)
