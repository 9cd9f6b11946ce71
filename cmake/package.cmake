# The Debian package (scripts/package): everything `cmake --install` puts in place, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quandrel")
set(CPACK_PACKAGE_CONTACT "Quandrel <quandrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Loads XML files from a received directory into a database")
set(CPACK_PACKAGE_DESCRIPTION "Quandrel stores each XML file of a received directory in one \
transaction in SQLite or PostgreSQL, making the tables and fields it needs. It comes as a \
library, a Qt 6 widget with its Designer plugin, a command-line host and a desktop host.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps (dpkg-dev) names the libraries the programs need; without it, the known list.
find_program(QUANDREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUANDREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The package's own libraries are found beside the programs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0, libpq5, libqt6widgets6, libqt6printsupport6")
endif()
# The SVG icon is drawn by Qt's SVG plugins; Qt's Dutch texts come from the translations.
# Graphviz draws the schema as SVG; loaded only then, so dpkg-shlibdeps does not see it.
string(REGEX REPLACE "^lib(.*)\\.so\\.([0-9]+)$" "lib\\1\\2" gvc_package "${QUANDREL_GVC_SONAME}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, qt6-translations-l10n, ${gvc_package}")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
