# Installation of the shared libraries: each gets a version and soname, installs with its
# public headers (include/<lib>, and the drawing interface include/pictor they use), a CMake
# package (find_package(NAME) gives NAME::NAME) and a pkg-config file. Installed libraries
# find each other in their own folder ($ORIGIN), never in the build tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KEL_INSTALL_CMAKE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

# kel_install_library(TARGET target PACKAGE name DESCRIPTION text HEADERS folder...
#                     [HEADER_FILES file...] [REQUIRES package...]
#                     [DEPENDENCIES "find_dependency arguments"...] [PC_REQUIRES module...])
# HEADERS are folders of the tree installed under include/ whole; HEADER_FILES are single
# headers of the drawing layer that public headers include (installed in include/pictor).
# REQUIRES names our own packages this one links; DEPENDENCIES are the other find_dependency
# calls its users need and PC_REQUIRES the same for pkg-config (Qt's modules).
function(kel_install_library)
  cmake_parse_arguments(ARG "" "TARGET;PACKAGE;DESCRIPTION"
    "HEADERS;HEADER_FILES;REQUIRES;DEPENDENCIES;PC_REQUIRES" ${ARGN})
  set(package ${ARG_PACKAGE})
  set_target_properties(${ARG_TARGET} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN" EXPORT_NAME ${package})
  install(TARGETS ${ARG_TARGET} EXPORT ${package}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  foreach(folder IN LISTS ARG_HEADERS)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endforeach()
  foreach(file IN LISTS ARG_HEADER_FILES)
    install(FILES ${PROJECT_SOURCE_DIR}/${file} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pictor)
  endforeach()

  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${package})
  install(EXPORT ${package}Targets NAMESPACE ${package}:: DESTINATION ${cmake_dir})
  set(KEL_PACKAGE ${package})
  set(KEL_PACKAGE_DEPENDENCIES "")
  foreach(required IN LISTS ARG_REQUIRES)
    string(APPEND KEL_PACKAGE_DEPENDENCIES "find_dependency(${required} ${PROJECT_VERSION})\n")
  endforeach()
  foreach(dependency IN LISTS ARG_DEPENDENCIES)
    string(APPEND KEL_PACKAGE_DEPENDENCIES "find_dependency(${dependency})\n")
  endforeach()
  set(generated ${PROJECT_BINARY_DIR}/package/${package})
  configure_file(${KEL_INSTALL_CMAKE_TEMPLATES}/KelPackageConfig.cmake.in
    ${generated}/${package}Config.cmake @ONLY)
  write_basic_package_version_file(${generated}/${package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${generated}/${package}Config.cmake ${generated}/${package}ConfigVersion.cmake
    DESTINATION ${cmake_dir})

  # The pkg-config file finds the prefix from its own place, so the prefix given to
  # `cmake --install --prefix` holds.
  file(RELATIVE_PATH KEL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" KEL_PC_TO_PREFIX "${KEL_PC_TO_PREFIX}")
  get_target_property(KEL_PC_LIBRARY ${ARG_TARGET} OUTPUT_NAME)
  if(NOT KEL_PC_LIBRARY)
    set(KEL_PC_LIBRARY ${ARG_TARGET})
  endif()
  string(TOLOWER ${package} KEL_PC_NAME)
  set(KEL_PC_DESCRIPTION "${ARG_DESCRIPTION}")
  list(TRANSFORM ARG_REQUIRES TOLOWER OUTPUT_VARIABLE requires)
  list(JOIN requires " " KEL_PC_REQUIRES)
  list(JOIN ARG_PC_REQUIRES " " KEL_PC_REQUIRES_PUBLIC)
  configure_file(${KEL_INSTALL_CMAKE_TEMPLATES}/KelPackage.pc.in
    ${generated}/${KEL_PC_NAME}.pc @ONLY)
  install(FILES ${generated}/${KEL_PC_NAME}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
