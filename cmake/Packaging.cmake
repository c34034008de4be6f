# The Debian package of the program and the SQL class: what `cmake --install`
# puts in place (program, desktop entry and icon, libkivsql, its headers, CMake
# package and pkg-config file) under /usr, in one package. `cpack -G DEB` in a
# build directory makes it; scripts/package.sh builds a release and does so,
# and scripts/check-deb.sh proves the result. Included from the top
# CMakeLists.txt before the subdirectories, so that their install rules see
# the directory permissions below.
#
# The library directory is the one GNUInstallDirs chose for the configured
# prefix: lib/<multiarch> when that prefix is /usr (scripts/package.sh), else
# lib. The loader and pkg-config search both under /usr, as find_package does.

# Directories that the install makes along the way get 0755 whatever the
# umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivsqltest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KIV SQL Test maintainers <maintainers@users.noreply.c-seed-f16edb0b.example>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The binaries in the package lose their symbols and debug information (the
# test command's build has them).
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stock list for MySQL/MariaDB, with its C++ SQL class library")
set(CPACK_PACKAGE_DESCRIPTION [[
KIV SQL Test keeps a stock list of items in a MySQL or MariaDB table. Its
main window sets the connection and creates the table; its stock window
lists the items and adds, modifies, deletes and reprices them. Its
messages and the buttons of its dialogs are Spanish.

The package also holds libkivsql, the C++20 SQL class that the program is
built on, for other programs: the shared library, its headers under
/usr/include/kivsql, the CMake package KivSql and the pkg-config file kivsql.]])

# dpkg-shlibdeps works out the libraries' packages from the binaries: Qt 6
# (its xcb platform plugin comes with libqt6gui6), the MariaDB client library
# and the C++ runtime. What the binaries do not name is added by hand: the
# windows ask for "Arial" and "Courier New", for which the metric-compatible
# Liberation fonts stand in; Qt's Spanish catalogue gives the message boxes'
# buttons ("Sí", "No"), and without it they are English. Building a program
# against the library needs the development files of Qt and the client library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-base-dev, libmariadb-dev, pkg-config | cmake")
# A shlibs file, so that a package built against libkivsql depends on this
# one from this version on (the soname changes with the major version).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg runs ldconfig once after all packages of an install, through this
# trigger; CPack's own postinst and postrm call it as well, which is harmless.
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
