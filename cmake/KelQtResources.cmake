# Compiled-in icon resources of the Qt programs, made from SVG sources at build time.
find_package(Qt5 REQUIRED COMPONENTS Core Gui Svg)

if(NOT TARGET kel_render_icons)
  add_executable(kel_render_icons ${CMAKE_CURRENT_LIST_DIR}/../frame/tools/render_icons.cpp)
  target_link_libraries(kel_render_icons PRIVATE Qt5::Gui Qt5::Svg kel_warnings)
endif()

# kel_add_icon_resources(TARGET NAME name SOURCE_DIR dir ICONS name... [WINDOW_ICONS name...]
#                        [ROOT_FILES alias=path...])
# Adds to TARGET a resource set NAME (Q_INIT_RESOURCE(NAME)) holding, under ":/icons/",
# each icon as name.svg, name.png and name-2x.png, each window icon as ico/name.ico, and at
# the resource root each listed outside file under its alias.
function(kel_add_icon_resources target)
  cmake_parse_arguments(ARG "" "NAME;SOURCE_DIR" "ICONS;WINDOW_ICONS;ROOT_FILES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_icons)
  set(svgs)
  set(pngs)
  set(entries)
  foreach(icon IN LISTS ARG_ICONS)
    list(APPEND svgs ${ARG_SOURCE_DIR}/${icon}.svg)
    list(APPEND pngs ${out}/${icon}.png ${out}/${icon}-2x.png)
    string(APPEND entries
      "    <file alias=\"${icon}.svg\">${ARG_SOURCE_DIR}/${icon}.svg</file>\n"
      "    <file alias=\"${icon}.png\">${out}/${icon}.png</file>\n"
      "    <file alias=\"${icon}-2x.png\">${out}/${icon}-2x.png</file>\n")
  endforeach()
  set(icos)
  set(ico_svgs)
  foreach(icon IN LISTS ARG_WINDOW_ICONS)
    list(APPEND ico_svgs ${ARG_SOURCE_DIR}/${icon}.svg)
    list(APPEND icos ${out}/ico/${icon}.ico)
    string(APPEND entries "    <file alias=\"ico/${icon}.ico\" compress=\"1\">${out}/ico/${icon}.ico</file>\n")
  endforeach()
  set(root_entries)
  set(root_paths)
  foreach(pair IN LISTS ARG_ROOT_FILES)
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 alias)
    list(GET parts 1 path)
    list(APPEND root_paths ${path})
    string(APPEND root_entries "    <file alias=\"${alias}\">${path}</file>\n")
  endforeach()

  set(run ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
      $<TARGET_FILE:kel_render_icons>)
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/ico)
  if(svgs)
    list(APPEND commands COMMAND ${run} ${out} ${svgs})
  endif()
  if(ico_svgs)
    list(APPEND commands COMMAND ${run} ${out}/ico --ico ${ico_svgs})
  endif()
  add_custom_command(OUTPUT ${pngs} ${icos} ${commands}
    DEPENDS kel_render_icons ${svgs} ${ico_svgs}
    COMMENT "Rendering the ${ARG_NAME} icons")

  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.qrc)
  file(GENERATE OUTPUT ${qrc} CONTENT
    "<RCC>\n  <qresource prefix=\"/icons\">\n${entries}  </qresource>\n  <qresource prefix=\"/\">\n${root_entries}  </qresource>\n</RCC>\n")
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_${ARG_NAME}.cpp)
  add_custom_command(OUTPUT ${cpp}
    COMMAND Qt5::rcc --name ${ARG_NAME} --output ${cpp} ${qrc}
    DEPENDS ${qrc} ${pngs} ${icos} ${svgs} ${root_paths}
    COMMENT "Compiling the ${ARG_NAME} resources")
  target_sources(${target} PRIVATE ${cpp})
endfunction()
