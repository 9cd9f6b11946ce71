# The component as others build on it: one shared libquandrel (Quandrel::core) with every
# subsystem and the hosts' database support, libquandrel_qt (Quandrel::qt) over it, their public
# headers under include/quandrel, the Designer plugin, the programs, a CMake package
# (find_package(Quandrel)) and pkg-config files.
#
# One shared core rather than the static libraries per subsystem: the component keeps its state
# per thread behind one accessor each, and a program must see exactly one copy of it; a Qt
# widget in one shared library over a core in another keeps that true for every host.
include(CMakePackageConfigHelpers)

set(quandrel_core_parts quandrel_common quandrel_platform quandrel_messages quandrel_dbase
  quandrel_dbase_sqlite quandrel_dbase_logged quandrel_fileutil quandrel_convert
  quandrel_xmlimport quandrel_control quandrel_host_support)
if(TARGET quandrel_dbase_postgres)
  list(APPEND quandrel_core_parts quandrel_dbase_postgres)
endif()

add_library(quandrel SHARED)
foreach(part ${quandrel_core_parts})
  target_sources(quandrel PRIVATE $<TARGET_OBJECTS:${part}>)
endforeach()
# libpq is not among them (the PostgreSQL engine loads it when it is first used), nor SimpleIni's
# library (made from its header).
target_link_libraries(quandrel PRIVATE SQLite::SQLite3 ${CMAKE_DL_LIBS})
target_include_directories(quandrel INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
  $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/quandrel>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(quandrel INTERFACE cxx_std_20)
# The soname's number (libquandrel.so.0, the package libquandrel0) changes when the ABI breaks.
set(quandrel_soversion 0)
set_target_properties(quandrel PROPERTIES VERSION ${PROJECT_VERSION}
  SOVERSION ${quandrel_soversion} EXPORT_NAME core)
add_library(Quandrel::core ALIAS quandrel)

# Only quandrel:: names leave the shared libraries (QUANDREL_EXPORT chooses which of them).
set(quandrel_exports_map ${CMAKE_CURRENT_LIST_DIR}/exports.map)
function(quandrel_export_only_the_surface library)
  target_link_options(${library} PRIVATE "LINKER:--version-script=${quandrel_exports_map}")
  set_property(TARGET ${library} APPEND PROPERTY LINK_DEPENDS ${quandrel_exports_map})
endfunction()
quandrel_export_only_the_surface(quandrel)

# The libraries find each other beside them, wherever the prefix is.
set_target_properties(quandrel PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS quandrel EXPORT QuandrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The public headers, and only they, under include/quandrel, as a host includes them:
# <quandrel/common/failure.h>, <quandrel/qt/upload_data_widget.h>. What they include of each
# other is spelled from include/quandrel, which is on the path too (as Qt's module directories).
# The engine core, the engines, the import's walk, the journal and fileutil stay inside.
set(quandrel_public_headers
  common/export.h common/failure.h common/variant.h
  control/file_list_view.h control/identity.h control/upload_data.h
  dbase/engine.h hosting/database_location.h
  messages/alg.h messages/message_log.h messages/window_geometry.h
  platform/common_dialog.h platform/event_pump.h platform/file_dialog.h platform/message_box.h
  platform/printer.h
  platform/services.h platform/settings_store.h
  xmlimport/intake_outcome.h)
foreach(header ${quandrel_public_headers})
  get_filename_component(header_dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quandrel/${header_dir})
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/include/quandrel/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quandrel)

install(TARGETS quandrel-upload RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual pages name the project's version.
foreach(page quandrel-upload.1 quandrel-host.1 quandrel.conf.5)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/man/quandrel-upload.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/man/quandrel.conf.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES ${PROJECT_SOURCE_DIR}/apps/quandrel-upload/completion/quandrel-upload.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quandrel-upload)
install(FILES ${PROJECT_SOURCE_DIR}/apps/quandrel-upload/completion/_quandrel-upload
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

set(quandrel_pc_requires "")
if(TARGET quandrel_qt)
  set_target_properties(quandrel_qt PROPERTIES VERSION ${PROJECT_VERSION}
    SOVERSION ${quandrel_soversion} EXPORT_NAME qt
    INSTALL_RPATH "$ORIGIN")
  add_library(Quandrel::qt ALIAS quandrel_qt)
  quandrel_export_only_the_surface(quandrel_qt)
  install(TARGETS quandrel_qt EXPORT QuandrelTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/qt/alg_window.h ${PROJECT_SOURCE_DIR}/qt/qt_event_pump.h
    ${PROJECT_SOURCE_DIR}/qt/qt_file_dialog.h ${PROJECT_SOURCE_DIR}/qt/qt_message_boxes.h
    ${PROJECT_SOURCE_DIR}/qt/qt_printer.h ${PROJECT_SOURCE_DIR}/qt/upload_data_widget.h
    ${PROJECT_SOURCE_DIR}/qt/variant_conversion.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quandrel/qt)

  install(TARGETS quandrel-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/man/quandrel-host.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/apps/quandrel-host/quandrel-host.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/qt/icons/quandrel.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  if(TARGET quandrel_designer_plugin)
    # Where Qt's own Designer looks once the prefix is Qt's (/usr on Debian).
    set(quandrel_designer_dir "${QT6_INSTALL_PLUGINS}/designer")
    file(RELATIVE_PATH quandrel_plugin_to_lib "/${quandrel_designer_dir}" "/${CMAKE_INSTALL_LIBDIR}")
    set_target_properties(quandrel_designer_plugin PROPERTIES
      INSTALL_RPATH "$ORIGIN/${quandrel_plugin_to_lib}")
    install(TARGETS quandrel_designer_plugin LIBRARY DESTINATION ${quandrel_designer_dir})
  endif()
endif()

# The CMake package: find_package(Quandrel) gives Quandrel::core and, when built, Quandrel::qt.
set(quandrel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quandrel)
install(EXPORT QuandrelTargets NAMESPACE Quandrel:: DESTINATION ${quandrel_cmake_dir})
set(QUANDREL_PACKAGE_HAS_QT ${QUANDREL_WITH_QT})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuandrelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QuandrelConfig.cmake INSTALL_DESTINATION ${quandrel_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuandrelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QuandrelConfig.cmake ${CMAKE_BINARY_DIR}/QuandrelConfigVersion.cmake
  DESTINATION ${quandrel_cmake_dir})

# pkg-config: quandrel, and quandrel-qt over Qt's own .pc files. Paths relative to the .pc file,
# so an installed tree can be moved.
file(RELATIVE_PATH quandrel_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" quandrel_pc_to_prefix "${quandrel_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quandrel.pc.in ${CMAKE_BINARY_DIR}/quandrel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/quandrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TARGET quandrel_qt)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/quandrel-qt.pc.in ${CMAKE_BINARY_DIR}/quandrel-qt.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/quandrel-qt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# The docs and the examples, for the package.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quandrel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quandrel
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quandrel/examples)
