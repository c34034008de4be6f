# Installs the SQL class for other programs: the shared library, the headers
# its interface needs, a CMake package (find_package(KivSql) gives KivSql::sql)
# and a pkg-config file (kivsql). Included from sqlclass/CMakeLists.txt. The
# shared library and its link by soname are the component library (the
# Debian package libkivsql0), everything that only building against it needs
# is the component development (libkivsql-dev): see cmake/Packaging.cmake.
include(CMakePackageConfigHelpers)

set(kivsql_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/KivSql)
set(kivsql_includedir ${CMAKE_INSTALL_INCLUDEDIR}/kivsql)

install(TARGETS kiv_sql EXPORT KivSqlTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)

# Users include <kivsql/...>, as the sources do: every public header lives in
# an include/kivsql/ directory of its layer. Only what the class's interface
# needs is installed: the class, the value types, the process language (it
# picks the catalogue), the GUI kit's interface (a program starts the kit and
# may define its main window before SQL::New) and the work area (the rows a
# Select opened), and the export header that marks what the library exports.
# None of them includes Qt or the client library.
install(FILES
  ${PROJECT_SOURCE_DIR}/sqlclass/include/kivsql/sql.h
  ${PROJECT_SOURCE_DIR}/platform/core/include/kivsql/decimal.h
  ${PROJECT_SOURCE_DIR}/platform/core/include/kivsql/value.h
  ${PROJECT_SOURCE_DIR}/platform/core/include/kivsql/process_language.h
  ${PROJECT_SOURCE_DIR}/platform/guikit/include/kivsql/gui_kit.h
  ${PROJECT_SOURCE_DIR}/platform/core/include/kivsql/work_area.h
  ${PROJECT_BINARY_DIR}/include/kivsql/export.h
  DESTINATION ${kivsql_includedir}
  COMPONENT development)

install(EXPORT KivSqlTargets
  NAMESPACE KivSql::
  DESTINATION ${kivsql_cmakedir}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KivSqlConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/KivSqlConfig.cmake
  INSTALL_DESTINATION ${kivsql_cmakedir})
# The soname follows the major version, so a program built against one major
# version takes no other.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KivSqlConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/KivSqlConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/KivSqlConfigVersion.cmake
  DESTINATION ${kivsql_cmakedir}
  COMPONENT development)

# The .pc file finds its prefix from its own place, so that the installed tree
# can be moved (cmake --install --prefix, DESTDIR, a temporary prefix).
set(kivsql_pcdir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH kivsql_pc_to_prefix /prefix/${kivsql_pcdir} /prefix)
string(REGEX REPLACE "/$" "" kivsql_pc_to_prefix "${kivsql_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kivsql.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kivsql.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kivsql.pc DESTINATION ${kivsql_pcdir} COMPONENT development)
