# Core half of tessel: files and folders, paths, text conversion, Base64, string builders,
# threads, timers and critical sections.
set(TESSEL_CORE_DIR ${CMAKE_CURRENT_LIST_DIR})
target_sources(tessel PRIVATE
  ${TESSEL_CORE_DIR}/src/Base64.cpp
  ${TESSEL_CORE_DIR}/src/CriticalSection.cpp
  ${TESSEL_CORE_DIR}/src/Directory.cpp
  ${TESSEL_CORE_DIR}/src/File.cpp
  ${TESSEL_CORE_DIR}/src/FileAside.cpp
  ${TESSEL_CORE_DIR}/src/FilePath.cpp
  ${TESSEL_CORE_DIR}/src/FileLock.cpp
  ${TESSEL_CORE_DIR}/src/FileReplace.cpp
  ${TESSEL_CORE_DIR}/src/HostStreams.cpp
  ${TESSEL_CORE_DIR}/src/JsonReader.cpp
  ${TESSEL_CORE_DIR}/src/LargeBuffer.cpp
  ${TESSEL_CORE_DIR}/src/LocaleFreeText.cpp
  ${TESSEL_CORE_DIR}/src/DecimalNumber.cpp
  ${TESSEL_CORE_DIR}/src/NativePath.cpp
  ${TESSEL_CORE_DIR}/src/RegularFile.cpp
  ${TESSEL_CORE_DIR}/src/ScriptLiteral.cpp
  ${TESSEL_CORE_DIR}/src/StringExt.cpp
  ${TESSEL_CORE_DIR}/src/StringUtils.cpp
  ${TESSEL_CORE_DIR}/src/SystemPath.cpp
  ${TESSEL_CORE_DIR}/src/SystemUtils.cpp
  ${TESSEL_CORE_DIR}/src/TempFiles.cpp
  ${TESSEL_CORE_DIR}/src/Threads.cpp
  ${TESSEL_CORE_DIR}/src/Timers.cpp
  ${TESSEL_CORE_DIR}/src/Utf8Converter.cpp)

kel_add_test(tessel_core_tests
  SOURCES
    ${TESSEL_CORE_DIR}/tests/Base64_test.cpp
    ${TESSEL_CORE_DIR}/tests/CostGrowth_test.cpp
    ${TESSEL_CORE_DIR}/tests/CriticalSection_test.cpp
    ${TESSEL_CORE_DIR}/tests/Directory_test.cpp
    ${TESSEL_CORE_DIR}/tests/File_test.cpp
    ${TESSEL_CORE_DIR}/tests/FileReplace_test.cpp
    ${TESSEL_CORE_DIR}/tests/HostStreams_test.cpp
    ${TESSEL_CORE_DIR}/tests/JsonReader_test.cpp
    ${TESSEL_CORE_DIR}/tests/LargeBuffer_test.cpp
    ${TESSEL_CORE_DIR}/tests/LocaleFreeText_test.cpp
    ${TESSEL_CORE_DIR}/tests/DecimalNumber_test.cpp
    ${TESSEL_CORE_DIR}/tests/HostileStrings_test.cpp
    ${TESSEL_CORE_DIR}/tests/NativePath_test.cpp
    ${TESSEL_CORE_DIR}/tests/RegularFile_test.cpp
    ${TESSEL_CORE_DIR}/tests/StringExt_test.cpp
    ${TESSEL_CORE_DIR}/tests/StringUtils_test.cpp
    ${TESSEL_CORE_DIR}/tests/SystemPath_test.cpp
    ${TESSEL_CORE_DIR}/tests/SystemUtils_test.cpp
    ${TESSEL_CORE_DIR}/tests/Threads_test.cpp
    ${TESSEL_CORE_DIR}/tests/Timers_test.cpp
  LIBS tessel)

kel_add_fuzz_target(tessel_text_fuzz
  SOURCES ${TESSEL_CORE_DIR}/tests/fuzz/TextDecoding_fuzz.cpp
  CORPUS ${TESSEL_CORE_DIR}/tests/fuzz/text_corpus
  LIBS tessel)
