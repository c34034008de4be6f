#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test KIV SQL Test.
# Usage: scripts/deps.sh [run|test|bench|screenshots]
# run and test get the same list: the build always compiles the tests too;
# test adds clang-format for the formatting check, clang for fuzzing and
# what its TLS server, Galera cluster and package checks need.
# bench adds Qt's MySQL driver, which only the benchmark uses as its peer, and
# openssl for the certificates of its TLS server.
# screenshots adds an X server, a window manager and the image tools of
# scripts/screenshots.sh.
set -euo pipefail

use=${1:-test}
case $use in
  run | test | bench | screenshots) ;;
  *) echo "usage: $0 [run|test|bench|screenshots]" >&2; exit 2 ;;
esac

pkgs=(build-essential cmake pkg-config qt6-base-dev libgl-dev libmariadb-dev libssl-dev
  mariadb-server mariadb-client fonts-liberation2 qt6-translations-l10n
  libgtest-dev googletest)
if [ "$use" = bench ]; then pkgs+=(libqt6sql6-mysql openssl); fi
if [ "$use" = test ]; then pkgs+=(clang-format); fi
# test also makes the certificates of its TLS server (openssl), starts a
# Galera cluster whose state transfer copies files (rsync; galera-4 comes with
# mariadb-server) and builds and checks the Debian packages: dpkg-dev and file
# work out their dependencies from the binaries, lintian checks them as Debian
# does, and appstream and desktop-file-utils validate the AppStream metadata
# and the desktop entry.
if [ "$use" = test ]; then
  pkgs+=(openssl rsync galera-4 dpkg-dev file lintian appstream desktop-file-utils)
fi
# test also builds the statement builder's fuzz target: clang with libFuzzer
# and the sanitizer runtimes (only recommended by clang, so named here).
if [ "$use" = test ]; then pkgs+=(clang libclang-rt-14-dev); fi
if [ "$use" = screenshots ]; then pkgs+=(xvfb xdotool x11-utils imagemagick openbox pngquant); fi

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) || status=
  [[ $status == *" ok installed" ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi

# Installing mariadb-server would start the system's own database service.
# We never use that one: a policy-rc.d that refuses every start keeps it down
# for the install, and a failure to start it cannot fail the install.
policy=/usr/sbin/policy-rc.d
made_policy=false
cleanup() {
  if $made_policy; then "${sudo[@]}" rm -f "$policy"; fi
}
trap cleanup EXIT
if [ ! -e "$policy" ]; then
  made_policy=true
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod 755 "$policy"
fi

echo "installing: ${missing[*]}" >&2
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
