# Reader settings, the configuration file, CMaps and ToUnicode maps of the object
# layer, with their tests and fuzz targets.
target_sources(lectio_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMapParse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigFileCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlobalSettingsFonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlobalSettingsMaps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlyphNameTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TexGlyphNameTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToUnicodeMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToUnicodeMapParse.cpp
)
# The settings call on the Windows layer (module name, fonts folders, registry)
# and on installed-font lookup.
target_link_libraries(lectio_core PUBLIC win_process win_registry win_shell fontlookup)

# The character collections' CID-to-Unicode tables, generated from Adobe's
# CID-to-UCS2 CMaps in Debian's ghostscript CMap folder (packages ghostscript and
# poppler-data, scripts/deps/lectio-settings.txt).
set(LECTIO_CMAP_FOLDER /var/lib/ghostscript/CMap CACHE PATH
    "Folder of Adobe's CMap files (ghostscript's Resource/CMap)")
set(LECTIO_KR_CMAP_FOLDER /usr/share/poppler/cMap/Adobe-KR CACHE PATH
    "Folder of Adobe-KR-UCS2 (poppler-data installs it outside ghostscript's folder)")
find_program(LECTIO_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(_cid_generator ${PROJECT_SOURCE_DIR}/scripts/lectio/gen-cid-to-unicode.py)
set(_cid_data ${CMAKE_CURRENT_BINARY_DIR}/CidToUnicodeData.cpp)
add_custom_command(
  OUTPUT ${_cid_data}
  COMMAND ${LECTIO_PYTHON3} ${_cid_generator} ${LECTIO_CMAP_FOLDER} ${_cid_data}
          ${LECTIO_KR_CMAP_FOLDER}
  DEPENDS ${_cid_generator}
          ${LECTIO_CMAP_FOLDER}/Adobe-GB1-UCS2
          ${LECTIO_CMAP_FOLDER}/Adobe-Korea1-UCS2
          ${LECTIO_CMAP_FOLDER}/Adobe-Japan1-UCS2
          ${LECTIO_KR_CMAP_FOLDER}/Adobe-KR-UCS2
  COMMENT "Generating the CID-to-Unicode tables of the character collections"
  VERBATIM)
target_sources(lectio_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CidToUnicodeTables.cpp ${_cid_data})
kel_add_test(lectio_core_CidToUnicodeTables_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CidToUnicodeTables_test.cpp
  LIBS lectio_core)

# The settings object itself is built with the content interpreter
# (content/GlobalSettingsSetup.cpp), since building it fills the standard-font tables.
# The scratch home and installed settings of these tests and of content's, compiled once;
# the programs that use it link the interpreter that builds the settings.
add_library(lectio_core_settings_testing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tests/SettingsTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/SettingsTestSupport.h)
set_target_properties(lectio_core_settings_testing PROPERTIES KEL_TEST_CODE ON)
target_compile_options(lectio_core_settings_testing PRIVATE ${KEL_TEST_COMPILE_OPTIONS})
target_include_directories(lectio_core_settings_testing PUBLIC ${KEL_TESTING_DIR}/include)
target_link_libraries(lectio_core_settings_testing PUBLIC lectio_core PRIVATE kel_warnings)
foreach(_unit IN ITEMS CMap ConfigFile GlobalSettings ToUnicodeMap)
  kel_add_test(lectio_core_${_unit}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/${_unit}_test.cpp
    LIBS lectio_core_settings_testing lectio_content lectio_core fontlookup_testing)
  target_include_directories(lectio_core_${_unit}_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
endforeach()

foreach(_unit IN ITEMS CMap ConfigFile ToUnicodeMap)
  lectio_add_fuzz_target(lectio_core_${_unit}_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/${_unit}_fuzz.cpp
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/${_unit}
    LIBS lectio_content lectio_core)
endforeach()
