# The Debian packages of the program and the SQL class, split as Debian splits
# a library and its program. Each install rule names the component, and so the
# package, that its files go to:
#   library      libkivsql0: the shared library and its link by soname, with
#                a shlibs file and the ldconfig trigger
#   development  libkivsql-dev: the headers, the unversioned link, the CMake
#                package KivSql and kivsql.pc
#   program      kivsqltest: the program, its desktop entry, icon, manual page
#                and AppStream metadata
# Each package holds the copyright file (machine-readable, with the licence
# from LICENSE), the Debian changelog (cmake/debian/changelog, whose newest
# entry gives the packages' version) and lintian's overrides. `cpack -G DEB`
# in a build directory makes the three; scripts/package.sh builds a release
# and does so, and scripts/check-deb.sh proves the result. Included from the
# top CMakeLists.txt before the subdirectories, so that their install rules
# see the directory permissions below and can use kiv_gzip().
#
# The packages are made from a build configured for the prefix /usr
# (scripts/package.sh, scripts/test.sh), for which GNUInstallDirs chooses
# Debian's multiarch library directory, lib/<triplet>; scripts/check-deb.sh
# refuses a build with another.

# Directories that the install makes along the way get 0755 whatever the
# umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# kiv_gzip(TARGET INPUT OUTPUT): OUTPUT is INPUT compressed as Debian wants
# installed documentation (best compression, no name or time stamp in the
# header, so that the package is the same from build to build), made by
# TARGET in every build.
function(kiv_gzip target input output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc <\"$1\" >\"$2\"" gzip ${input} ${output}
    DEPENDS ${input}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

set(kiv_debian_source ${PROJECT_SOURCE_DIR}/cmake/debian)
set(kiv_debian_binary ${PROJECT_BINARY_DIR}/debian)

# The packages' version is the newest entry's of the Debian changelog, as
# dpkg-gencontrol takes it: the project's version and a Debian revision.
file(STRINGS ${kiv_debian_source}/changelog kiv_changelog_top LIMIT_COUNT 1)
if(NOT kiv_changelog_top MATCHES "^kivsqltest \\(([^)]+)-([^)-]+)\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: its first line names no version: ${kiv_changelog_top}")
endif()
set(kiv_debian_revision ${CMAKE_MATCH_2})
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(WARNING "cmake/debian/changelog: its newest entry is for ${CMAKE_MATCH_1}, not for the "
    "project's version ${PROJECT_VERSION}; add an entry (scripts/check-deb.sh fails until then)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivsqltest)
set(CPACK_PACKAGE_VENDOR "the KIV SQL Test authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "KIV SQL Test maintainers <maintainers@users.noreply.c-seed-f16edb0b.example>"
  CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The binaries in the packages lose their symbols and debug information (the
# test command's build has them).
set(CPACK_STRIP_FILES ON)

# One package per component. A plain `cmake --install` installs them all,
# and the licence as well (component licence, in no package: each package
# has it in its copyright file).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development program)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${kiv_debian_revision})
set(CPACK_DEBIAN_PACKAGE_SOURCE kivsqltest)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A package's dependency on another of the three names its exact version: they
# are built together.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libkivsql${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION [[
SQL class for MySQL/MariaDB access from C++ programs (shared library)
libkivsql is the C++20 SQL class of KIV SQL Test: it connects with stored
connection settings, runs statements and reads result tables through work
areas, and shows its progress window and error boxes through a small GUI
kit on Qt 6 Widgets. It reaches MySQL and MariaDB servers through the
MariaDB client library, locally or over TCP with TLS, and reads the MySQL
option files as the mariadb client does.

This package holds the shared library.]])

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkivsql-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
# The CMake package finds Qt 6 Widgets for a program's link, and kivsql.pc
# requires the .pc files of Qt 6 Widgets and of the client library.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qt6-base-dev, libmariadb-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "pkg-config | cmake")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION [[
SQL class for MySQL/MariaDB access from C++ programs (development files)
libkivsql is the C++20 SQL class of KIV SQL Test: it connects with stored
connection settings, runs statements and reads result tables through work
areas, and shows its progress window and error boxes through a small GUI
kit on Qt 6 Widgets.

This package holds what a program needs to be built against the library:
the headers under /usr/include/kivsql (none of which includes Qt or the
client library), the CMake package KivSql (KivSql::sql) and the
pkg-config file kivsql.]])

# dpkg-shlibdeps works out the libraries' packages from the program: Qt 6 (its
# xcb platform plugin comes with libqt6gui6), the MariaDB client library and
# the C++ runtime. What the program does not name is added by hand: its
# windows ask for "Arial" and "Courier New", for which the metric-compatible
# Liberation fonts stand in; Qt's Spanish catalogue gives the message boxes'
# buttons ("Sí", "No"), and without it they are English. The program holds
# its own copy of the class (it is linked with the static libraries, as it
# uses the kit's row hand-over, which libkivsql does not export); it depends
# on libkivsql0 as a program does on the library of its own source, so that
# the class comes with it for the user's own programs.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kivsqltest)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION database)
set(CPACK_COMPONENT_PROGRAM_DEPENDS library)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS fonts-liberation2)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS libkivsql-dev)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION [[
stock list for MySQL/MariaDB databases
KIV SQL Test keeps a stock list of items in a MySQL or MariaDB table. Its
main window sets the connection and creates the table; its stock window
lists the items and adds, modifies, deletes and reprices them. It reaches
a local server through its socket, a remote one over TCP with TLS, or the
first node that can take statements of a list such as a Galera cluster.
Its messages and the buttons of its dialogs are Spanish.]])

# The runtime package: a shlibs file, so that a package built against
# libkivsql depends on it from this version on (the soname changes with the
# major version), and the trigger through which dpkg runs ldconfig once after
# all packages of an install. CPack would work out the package's dependencies
# and shlibs file itself (SHLIBDEPS, GENERATE_SHLIBS), but then it also
# writes postinst and postrm scripts that run ldconfig; so the shlibs file is
# written here, and the dependencies are worked out at cpack time by the
# project configuration file below.
file(WRITE ${kiv_debian_binary}/library/shlibs
  "libkivsql ${PROJECT_VERSION_MAJOR} libkivsql${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION})\n")
file(WRITE ${kiv_debian_binary}/library/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
  "${kiv_debian_binary}/library/shlibs;${kiv_debian_binary}/library/triggers")
file(GENERATE OUTPUT ${kiv_debian_binary}/cpack_project_config.cmake CONTENT [[
# Read by cpack: the runtime package's dependencies, as dpkg-shlibdeps works
# them out from the library's own (Qt 6, the client library, the C++ runtime).
if(CPACK_GENERATOR STREQUAL "DEB")
  execute_process(COMMAND mktemp -d OUTPUT_VARIABLE kiv_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # dpkg-shlibdeps runs where a debian/control is; it needs none of its content.
  file(WRITE ${kiv_dir}/debian/control "")
  execute_process(COMMAND dpkg-shlibdeps -O "$<TARGET_FILE:kiv_sql>"
    WORKING_DIRECTORY ${kiv_dir}
    OUTPUT_VARIABLE kiv_shlibdeps ERROR_VARIABLE kiv_shlibdeps_errors RESULT_VARIABLE kiv_result)
  file(REMOVE_RECURSE ${kiv_dir})
  if(NOT kiv_result EQUAL 0 OR NOT kiv_shlibdeps MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed for $<TARGET_FILE:kiv_sql>: ${kiv_shlibdeps_errors}")
  endif()
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
]])
set(CPACK_PROJECT_CONFIG_FILE ${kiv_debian_binary}/cpack_project_config.cmake)

# Each package's copyright file and changelog, in /usr/share/doc/<package>.
# They are Debian's, so only the packages have them (EXCLUDE_FROM_ALL: cpack
# installs component by component, `cmake --install` everything else).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kiv_licence)
if(NOT kiv_licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE names no copyright holder")
endif()
set(kiv_copyright_holders ${CMAKE_MATCH_1})
# The licence's text, as a field of the copyright file: every line indented
# by one space, an empty line written as " .".
string(FIND "${kiv_licence}" "Permission is hereby granted" kiv_licence_start)
string(SUBSTRING "${kiv_licence}" ${kiv_licence_start} -1 kiv_licence_text)
string(STRIP "${kiv_licence_text}" kiv_licence_text)
string(REPLACE "\n\n" "\n.\n" kiv_licence_text "${kiv_licence_text}")
string(REPLACE "\n" "\n " kiv_licence_text " ${kiv_licence_text}")
configure_file(${kiv_debian_source}/copyright.in ${kiv_debian_binary}/copyright @ONLY)
kiv_gzip(kiv_debian_changelog ${kiv_debian_source}/changelog ${kiv_debian_binary}/changelog.Debian.gz)
# Lintian's overrides, each with its reason, are in cmake/debian/lintian-overrides.in.
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(kiv_package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${kiv_debian_binary}/copyright ${kiv_debian_binary}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${kiv_package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  configure_file(${kiv_debian_source}/lintian-overrides.in ${kiv_debian_binary}/${component}/${kiv_package} @ONLY)
  install(FILES ${kiv_debian_binary}/${component}/${kiv_package}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
