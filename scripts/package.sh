#!/usr/bin/env bash
# Builds a release of the program and the library and makes their Debian
# package; prints the package's path. Install it with
#   sudo apt install ./build-deb/kivsqltest_*.deb
# BUILD_DIR chooses the build directory (default: build-deb, relative to the
# repo). The prefix is /usr, so that the library goes to the multiarch
# directory (/usr/lib/<triplet>) as Debian's own do.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build-deb}
[[ $build == /* ]] || build=$PWD/$build

scripts/deps.sh run
# cpack works out the package's dependencies with dpkg-shlibdeps and file.
for tool in dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || {
    echo "package: $tool is missing: install dpkg-dev and file (scripts/deps.sh test does)" >&2
    exit 1
  }
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/*.deb
