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
  ${CMAKE_CURRENT_LIST_DIR}/ToUnicodeMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToUnicodeMapParse.cpp
)
# The settings call on the Windows layer (module name, fonts folders, registry)
# and on installed-font lookup.
target_link_libraries(lectio_core PUBLIC win_process win_registry win_shell fontlookup)
# The settings build the content interpreter's standard-font tables and the
# reader front's collection tables. The shared library takes both parts whole;
# other users get them through this link.
target_link_libraries(lectio_core INTERFACE
  "$<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:NAME>,lectio>>:lectio_content>")

foreach(_unit IN ITEMS CMap ConfigFile GlobalSettings ToUnicodeMap)
  kel_add_test(lectio_core_${_unit}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/${_unit}_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/SettingsTestSupport.cpp
    LIBS lectio_core fontlookup_testing)
  target_include_directories(lectio_core_${_unit}_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
endforeach()

foreach(_unit IN ITEMS CMap ConfigFile ToUnicodeMap)
  lectio_add_fuzz_target(lectio_core_${_unit}_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/${_unit}_fuzz.cpp
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/${_unit}
    LIBS lectio_core)
endforeach()
