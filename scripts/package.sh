#!/usr/bin/env bash
# Builds a release of the program and the library and makes their Debian
# packages, split as Debian splits a library and its program: libkivsql0 (the
# shared library), libkivsql-dev (headers, CMake package, pkg-config file) and
# kivsqltest (the program); prints their paths. Install them with
#   sudo apt install ./build-deb/*.deb
# BUILD_DIR chooses the build directory (default: build-deb, relative to the
# repo). The prefix is /usr, so that the library goes to the multiarch
# directory (/usr/lib/<triplet>) as Debian's own do, and the compiler and
# linker get Debian's flags (dpkg-buildflags, with all of its hardening), as
# a package that Debian builds does.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build-deb}
[[ $build == /* ]] || build=$PWD/$build

scripts/deps.sh run
# cpack works out the packages' dependencies with dpkg-shlibdeps and file.
for tool in dpkg-shlibdeps dpkg-buildflags file; do
  command -v "$tool" >/dev/null || {
    echo "package: $tool is missing: install dpkg-dev and file (scripts/deps.sh test does)" >&2
    exit 1
  }
done

flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(flag CPPFLAGS) $(flag CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flag LDFLAGS)"
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/*.deb
