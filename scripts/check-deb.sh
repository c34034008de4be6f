#!/usr/bin/env bash
# Makes the Debian packages of a build (cpack -G DEB) and proves them:
# libkivsql0 (the shared library), libkivsql-dev (what building against it
# needs) and kivsqltest (the program with its desktop entry, icon, manual page
# and AppStream metadata) hold what they should, owned by root with Debian's
# modes and no empty directories, each with its copyright file and Debian
# changelog; their control files name the right dependencies, the runtime
# package has its shlibs file and the ldconfig trigger and none has a
# maintainer script; their binaries are stripped, carry no run path and find
# every library they need; lintian finds no error and no warning, and the
# desktop entry and the AppStream metadata pass their validators.
#
# Then the packages are installed as a user installs them (apt-get install
# ./*.deb), the installed program is started under the offscreen platform
# against the test server and made to list the stock table and raise a price,
# the installed example is built with CMake and with pkg-config and run
# (scripts/check-installed.sh --system), and the packages are purged again,
# leaving /usr as it was. Installing needs root (or sudo without a password),
# a machine without the packages and a dpkg that installs every file;
# elsewhere the unpacked packages stand in (the program runs from them, and
# scripts/check-installed.sh --tree), and the check says so.
# Usage: scripts/check-deb.sh BUILD_DIR WORK_DIR
# Needs the KIVTEST_* environment of scripts/test.sh; WORK_DIR is made afresh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd) work=$2
: "${KIVTEST_USER:?not set: run it from scripts/test.sh}"

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
fail() {
  echo "Debian packages: $*" >&2
  exit 1
}
problems=()
# Lists every problem found so far, so that one run names them all.
stop_on_problems() {
  [ ${#problems[@]} -eq 0 ] && return
  printf 'Debian packages: %s\n' "${problems[@]}" >&2
  exit 1
}

installed=false program_pid='' database_made=false sudo=()
sql_root() { mariadb --no-defaults --socket="$KIVTEST_SOCKET" -u"$KIVTEST_ROOT_USER" -N "$@"; }
cleanup() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  if $database_made; then
    sql_root -e "DROP DATABASE IF EXISTS kivdeb_db;
      REVOKE ALL PRIVILEGES ON kivdeb_db.* FROM '$KIVTEST_USER'@'localhost'" || true
  fi
  if $installed; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -o DPkg::Lock::Timeout=300 \
      "${packages[@]}" >"$work/apt-purge-on-exit.log" 2>&1 ||
      echo "Debian packages: could not remove ${packages[*]} (see $work/apt-purge-on-exit.log)" >&2
  fi
}
trap cleanup EXIT

[ -f "$build/CPackConfig.cmake" ] || fail "$build has no CPackConfig.cmake (configure it with the top CMakeLists.txt)"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed in $build"
}

# Debian's packages keep libraries, CMake packages and .pc files in the
# multiarch directory, which GNUInstallDirs chooses for the prefix /usr.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ "$(cached CMAKE_INSTALL_LIBDIR)" = "lib/$multiarch" ] ||
  fail "$build installs libraries into $(cached CMAKE_INSTALL_LIBDIR), not lib/$multiarch: configure it with -DCMAKE_INSTALL_PREFIX=/usr (scripts/test.sh and scripts/package.sh do)"
version=$(cached CMAKE_PROJECT_VERSION)
[ -n "$version" ] || fail "no CMAKE_PROJECT_VERSION in $build/CMakeCache.txt"
major=${version%%.*}
# The packages' version is that of the changelog's newest entry, which must be
# an entry for the project's version.
debian_version=$(dpkg-parsechangelog -l "$root/cmake/debian/changelog" -S Version)
[ "${debian_version%-*}" = "$version" ] ||
  fail "the newest entry of cmake/debian/changelog is for ${debian_version%-*}, not for the project's $version"
arch=$(dpkg --print-architecture)
lib_pkg=libkivsql$major dev_pkg=libkivsql-dev app_pkg=kivsqltest
packages=("$lib_pkg" "$dev_pkg" "$app_pkg")
declare -A deb
for package in "${packages[@]}"; do
  deb[$package]=$work/out/${package}_${debian_version}_$arch.deb
  [ -f "${deb[$package]}" ] || problems+=("cpack made no ${deb[$package]##*/}")
done
made=$(find "$work/out" -maxdepth 1 -name '*.deb' -printf '%f ')
[ "$(wc -w <<<"$made")" -eq 3 ] || problems+=("cpack made other packages than the three: $made")
stop_on_problems

# The control fields. dpkg-shlibdeps worked out the libraries' packages from
# the binaries; the rest is named by hand.
depended() { dpkg-deb -f "$1" "$2" | tr ',|' '\n' | sed -E 's/^[[:space:]]*//; s/[[:space:]]+$//'; }
wants() { # PACKAGE FIELD ENTRY...: the field names each entry (a pattern)
  local package=$1 field=$2 entry
  shift 2
  for entry in "$@"; do
    grep -qEx -- "$entry" <<<"$(depended "${deb[$package]}" "$field")" ||
      problems+=("$package: its $field names no '$entry': $(dpkg-deb -f "${deb[$package]}" "$field")")
  done
}
exact="\\(= ${debian_version//./\\.}\\)"
for package in "${packages[@]}"; do
  [ "$(dpkg-deb -f "${deb[$package]}" Package)" = "$package" ] ||
    problems+=("${deb[$package]##*/} is the package '$(dpkg-deb -f "${deb[$package]}" Package)'")
  [ "$(dpkg-deb -f "${deb[$package]}" Version)" = "$debian_version" ] ||
    problems+=("$package: its version is $(dpkg-deb -f "${deb[$package]}" Version), not $debian_version")
  [ "$(dpkg-deb -f "${deb[$package]}" Source)" = kivsqltest ] || problems+=("$package: its Source is not kivsqltest")
done
shlib_deps=('libc6 .*' 'libstdc\+\+6 .*' 'libqt6widgets6 .*' 'libqt6core6 .*' 'libmariadb[0-9]+ .*')
wants "$lib_pkg" Depends "${shlib_deps[@]}"
wants "$dev_pkg" Depends "$lib_pkg $exact" qt6-base-dev libmariadb-dev
wants "$app_pkg" Depends "$lib_pkg $exact" "${shlib_deps[@]}" fonts-liberation2
wants "$app_pkg" Recommends qt6-translations-l10n
# A package built against libkivsql gets its dependency on the runtime package
# from the shlibs file; dpkg runs ldconfig through the trigger, and no package
# has a maintainer script.
for package in "${packages[@]}"; do
  members=$(dpkg-deb --ctrl-tarfile "${deb[$package]}" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
  expected_members='control md5sums '
  [ "$package" != "$lib_pkg" ] || expected_members='control md5sums shlibs triggers '
  [ "$members" = "$expected_members" ] ||
    problems+=("$package: its control archive holds '$members', not '$expected_members'")
done
[ "$(dpkg-deb -I "${deb[$lib_pkg]}" shlibs 2>&1)" = "libkivsql $major $lib_pkg (>= $version)" ] ||
  problems+=("$lib_pkg: its shlibs file is not 'libkivsql $major $lib_pkg (>= $version)': $(dpkg-deb -I "${deb[$lib_pkg]}" shlibs 2>&1)")
[ "$(dpkg-deb -I "${deb[$lib_pkg]}" triggers 2>&1)" = 'activate-noawait ldconfig' ] ||
  problems+=("$lib_pkg: its triggers file is not 'activate-noawait ldconfig'")

# Every file and link that each package must hold, with its mode, and nothing
# else.
lib="usr/lib/$multiarch"
app_id='io\.github\.kivsqltest\.KivSqlTest'
declare -A expected
expected[$lib_pkg]="-rw-r--r-- $lib/libkivsql\\.so\\.${version//./\\.}
lrwxrwxrwx $lib/libkivsql\\.so\\.$major"
expected[$dev_pkg]="lrwxrwxrwx $lib/libkivsql\\.so
-rw-r--r-- $lib/cmake/KivSql/KivSqlConfig\\.cmake
-rw-r--r-- $lib/cmake/KivSql/KivSqlConfigVersion\\.cmake
-rw-r--r-- $lib/cmake/KivSql/KivSqlTargets\\.cmake
-rw-r--r-- $lib/cmake/KivSql/KivSqlTargets-[a-z]+\\.cmake
-rw-r--r-- $lib/pkgconfig/kivsql\\.pc"
for header in sql.h value.h decimal.h work_area.h gui_kit.h process_language.h export.h; do
  expected[$dev_pkg]+=$'\n'"-rw-r--r-- usr/include/kivsql/${header//./\\.}"
done
expected[$app_pkg]="-rwxr-xr-x usr/bin/kivsqltest
-rw-r--r-- usr/share/applications/$app_id\\.desktop
-rw-r--r-- usr/share/metainfo/$app_id\\.metainfo\\.xml
-rw-r--r-- usr/share/icons/hicolor/scalable/apps/kivsqltest\\.svg
-rw-r--r-- usr/share/man/man1/kivsqltest\\.1\\.gz"
for package in "${packages[@]}"; do
  expected[$package]+="
-rw-r--r-- usr/share/doc/$package/copyright
-rw-r--r-- usr/share/doc/$package/changelog\\.Debian\\.gz
-rw-r--r-- usr/share/lintian/overrides/$package"
  dpkg-deb --contents "${deb[$package]}" | awk '{ print $1, $2, substr($6, 3) }' >"$work/$package.entries"
  files=$(grep -v '^d' "$work/$package.entries" | cut -d' ' -f1,3)
  while read -r entry; do
    grep -qEx -- "$entry" <<<"$files" || problems+=("$package holds nothing that matches '$entry' (mode and path)")
  done <<<"${expected[$package]}"
  allowed=$(tr '\n' '|' <<<"${expected[$package]}")
  unexpected=$(grep -vEx -- "(${allowed%|})" <<<"$files" || true)
  [ -z "$unexpected" ] || problems+=("$package holds files that it should not: ${unexpected//$'\n'/, }")
  while read -r mode owner path; do
    [ -n "$path" ] || continue
    [ "$owner" = root/root ] || problems+=("$package: $path is owned by $owner, not root/root")
    [[ $path == usr/* ]] || problems+=("$package: $path is outside /usr")
    [[ $mode != d* || $mode == drwxr-xr-x ]] || problems+=("$package: directory $path has mode $mode, not drwxr-xr-x")
  done <"$work/$package.entries"
  # A directory is empty when no other entry lies below it.
  empty=$(awk '{ path[NR] = $3; dir[NR] = $1 ~ /^d/ }
    END { for (i in path) if (dir[i] && path[i] != "") {
      below = 0
      for (j in path) if (j != i && index(path[j], path[i]) == 1) below = 1
      if (!below) print path[i] } }' "$work/$package.entries")
  [ -z "$empty" ] || problems+=("$package holds empty directories: ${empty//$'\n'/, }")
done
stop_on_problems

# lintian, as Debian runs it on every upload: no error and no warning. Its
# overrides (cmake/debian/lintian-overrides.in) say why they are there.
if ! lintian --fail-on error,warning --display-info "${deb[@]}" >"$work/lintian.log" 2>&1 ||
  grep -qE '^[EW]: ' "$work/lintian.log"; then
  grep -v 'running with root privileges' "$work/lintian.log" >&2
  problems+=("lintian found errors or warnings (above)")
fi

tree=$work/root
for package in "${packages[@]}"; do dpkg-deb -x "${deb[$package]}" "$tree"; done
libfile=$(find "$tree/usr/lib" -name "libkivsql.so.$version" -type f -print -quit)
for link in "libkivsql.so.$major" libkivsql.so; do
  [ "$(readlink -f "${libfile%/*}/$link")" = "$libfile" ] || problems+=("$link does not lead to ${libfile#"$tree"/}")
done
soname=$(readelf -d "$libfile" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libkivsql.so.$major" ] || problems+=("the library's soname is '$soname', not libkivsql.so.$major")

# The binaries as the system loads them from /usr: found through the loader's
# own search path, not a run path into a build tree, and nothing missing.
for elf in "$tree/usr/bin/kivsqltest" "$libfile"; do
  name=${elf#"$tree"/}
  runpath=$(readelf -d "$elf" | grep -E '\((RPATH|RUNPATH)\)' || true)
  [ -z "$runpath" ] || problems+=("$name has a run path: $runpath")
  [[ $(file -b "$elf") == *", stripped"* ]] || problems+=("$name is not stripped: $(file -b "$elf")")
  missing=$(ldd "$elf" | grep -F 'not found' || true)
  [ -z "$missing" ] || problems+=("$name needs libraries that are not found: $missing")
done
# Nothing in them points back at the tree they were built in.
leaks=$(grep -rlF -e "$build" -e "$root" "$tree" || true)
leaks=${leaks//"$tree"\//}
[ -z "$leaks" ] || problems+=("files that name the build or source directory: ${leaks//$'\n'/, }")

# Each package's changelog is the project's Debian changelog; its copyright
# file gives the licence of LICENSE (from its first paragraph on) as a field
# of the machine-readable format: lines indented by one space, " ." for an
# empty one.
licence=$(sed -n '/^Permission is hereby granted/,$p' "$root/LICENSE")
for package in "${packages[@]}"; do
  cmp -s <(zcat "$tree/usr/share/doc/$package/changelog.Debian.gz") "$root/cmake/debian/changelog" ||
    problems+=("$package: its changelog.Debian.gz is not cmake/debian/changelog")
  given=$(sed -n '/^License: Expat$/,/^$/p' "$tree/usr/share/doc/$package/copyright" | tail -n +2 |
    sed 's/^ //; s/^\.$//')
  [ "$given" = "$licence" ] || problems+=("$package: its copyright file does not give LICENSE's licence as License: Expat")
done

# The menu entry starts the packaged program and shows the packaged icon; the
# AppStream metadata names that entry under its own id, and passes its
# validator with the files of the packages around it.
desktop=$tree/usr/share/applications/io.github.kivsqltest.KivSqlTest.desktop
metainfo=$tree/usr/share/metainfo/io.github.kivsqltest.KivSqlTest.metainfo.xml
tryexec=$(sed -n 's/^TryExec=//p' "$desktop")
[ -n "$tryexec" ] && [ -x "$tree/usr/bin/$tryexec" ] || problems+=("the desktop entry's TryExec '$tryexec' is not in usr/bin")
icon=$(sed -n 's/^Icon=//p' "$desktop")
compgen -G "$tree/usr/share/icons/hicolor/*/apps/$icon.*" >/dev/null ||
  problems+=("the desktop entry's Icon '$icon' is not in usr/share/icons/hicolor")
# It prints hints too, and passes only with nothing to say.
if ! desktop-file-validate "$desktop" >"$work/desktop-file-validate.log" 2>&1 ||
  [ -s "$work/desktop-file-validate.log" ]; then
  cat "$work/desktop-file-validate.log" >&2
  problems+=("desktop-file-validate found faults in the desktop entry (above)")
fi
# Info-level issues fail too (--strict): the validator of Debian 12 rates
# some of what later ones warn about as info.
if ! appstreamcli validate --no-net --strict "$metainfo" >"$work/appstream.log" 2>&1 ||
  ! appstreamcli validate-tree --no-net --strict "$tree" >>"$work/appstream.log" 2>&1; then
  cat "$work/appstream.log" >&2
  problems+=("appstreamcli found faults in the AppStream metadata (above)")
fi
tag() { sed -n "s|.*<$1\\( [^>]*\\)\\?>\\(.*\\)</$1>.*|\\2|p" "$metainfo"; }
[ "$(tag id)" = "$(basename "$desktop" .desktop)" ] || problems+=("the AppStream id '$(tag id)' is not the desktop entry's name")
[ "$(tag launchable)" = "${desktop##*/}" ] || problems+=("the AppStream launchable '$(tag launchable)' is not ${desktop##*/}")
grep -q '<content_rating type="oars-1\.1"' "$metainfo" || problems+=("the AppStream metadata has no OARS content rating")
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$newest" = "$version" ] || problems+=("the AppStream metadata's newest release is '$newest', not $version")
[ "$(tag url)" = "$(dpkg-deb -f "${deb[$app_pkg]}" Homepage)" ] ||
  problems+=("the AppStream home page '$(tag url)' is not the packages' Homepage (the project's HOMEPAGE_URL)")
# The screenshots are the README's, as published from the repository.
shots=$(tag image)
[ -n "$shots" ] || problems+=("the AppStream metadata has no screenshots")
for url in $shots; do
  [[ $url == */docs/screenshots/* && -f $root/docs/screenshots/${url##*/} ]] ||
    problems+=("the AppStream screenshot $url is none of docs/screenshots")
done

# The manual page describes every environment variable that the program reads
# and every file that it reads or writes in its working directory.
zcat "$tree/usr/share/man/man1/kivsqltest.1.gz" >"$work/kivsqltest.1"
names=$(cd "$root" && grep -rhoE 'getenv\("KIVSQL_[A-Z_]+"\)|"[A-Za-z_.]+\.(dat|log|Htm)"' app platform sqlclass |
  sed -E 's/getenv\(//; s/[()"]//g' | sort -u)
[ -n "$names" ] || problems+=("found no environment variables or working files in the sources")
for name in $names; do
  grep -qF -- "$name" "$work/kivsqltest.1" || problems+=("the manual page does not mention $name")
done
stop_on_problems

# The program under test listens for touches on this UDP port.
port=$(perl -MIO::Socket::INET -e 'print IO::Socket::INET->new(Proto => "udp", LocalAddr => "127.0.0.1")->sockport')
# tap_until X Y CHECK...: taps the program's focused window at X,Y (fractions
# of its size) until CHECK succeeds: three taps at most, 5 s for each. A tap
# that comes before its window has the focus is lost.
tap_until() {
  local x=$1 y=$2 tries i
  shift 2
  for ((tries = 0; tries < 3; tries++)); do
    perl "$root/scripts/tuio-tap.pl" "$port" "$x" "$y"
    for ((i = 0; i < 50; i++)); do
      "$@" && return 0
      sleep 0.1
    done
  done
  return 1
}
selects() { sql_root -e "SHOW GLOBAL STATUS LIKE 'Com_select'" | cut -f2; }
listed() { [ "$(selects)" -gt "$selects_before" ]; }
price() { sql_root -e "SELECT price FROM kivdeb_db.kivtest WHERE code = 1001"; }
raised() { [ "$(price)" != 10.00 ]; }

# run_program PROGRAM: starts the program in a directory of its own, with
# settings files for a database of its own on the test server, and presses
# Test Library in its main window and Price 10%+ in the stock window that
# this opens, through Qt's TUIO touch input. The one item's price must go up
# by ten per cent on the server, and no fatal error be logged.
run_program() {
  local program=$1 dir=$work/run i final
  sql_root -e "CREATE DATABASE kivdeb_db CHARACTER SET utf8mb4;
    GRANT ALL PRIVILEGES ON kivdeb_db.* TO '$KIVTEST_USER'@'localhost';
    CREATE TABLE kivdeb_db.kivtest (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, code INT UNSIGNED UNIQUE,
      description CHAR(128), location CHAR(128), stock BIGINT UNSIGNED, price DECIMAL(16,2) UNSIGNED);
    INSERT INTO kivdeb_db.kivtest (code, description, location, stock, price)
      VALUES (1001, 'Hex bolt M8x40, zinc plated', 'A-01-03', 250, 10.00)"
  database_made=true
  mkdir "$dir"
  printf '%s' localhost >"$dir/sql.server.dat"
  printf '%s' "$KIVTEST_USER" >"$dir/sql.user.dat"
  printf '%s' kivdeb_db >"$dir/sql.database.dat"
  # Each byte b of the password is stored as (256 - b) mod 256.
  (umask 077 && perl -e 'binmode STDOUT; print map { chr((256 - ord) % 256) } split //, $ARGV[0]' -- \
    "${KIVTEST_PASSWORD:-}" >"$dir/sql.password.dat")
  selects_before=$(selects)
  (cd "$dir" && exec env QT_QPA_PLATFORM=offscreen QT_QPA_GENERIC_PLUGINS="tuiotouch:udp=$port" "$program") \
    >"$work/program.log" 2>&1 &
  program_pid=$!
  # The touch plugin listens once the program's GUI is set up.
  listening() { grep -qsE "^ *[0-9]+: [0-9A-F]+:$(printf '%04X' "$port") " /proc/net/udp /proc/net/udp6; }
  for ((i = 0; i < 200; i++)); do
    listening || ! kill -0 "$program_pid" 2>/dev/null && break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "$program ended at start-up"; }
  listening || { cat "$work/program.log" >&2; fail "$program took no touch input (Qt's tuiotouch plugin) on UDP port $port"; }
  sleep 1
  # The buttons' centres, as fractions of their window (app/main.cpp,
  # app/main_test_action.cpp): Test Library at 250,184 of the main window's
  # 550x350, Price 10%+ at 400,474 of the stock window's 754x537.
  tap_until 0.4545 0.5257 listed || { cat "$work/program.log" >&2; fail "$program listed no stock after Test Library"; }
  sleep 0.5
  tap_until 0.5305 0.8827 raised || true
  sleep 0.5
  final=$(price)
  kill "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "$program ended while it was used"; }
  wait "$program_pid" 2>/dev/null || true
  program_pid=''
  [ "$final" = 11.00 ] || { cat "$work/program.log" >&2; fail "$program left the price at $final, not 11.00, after Price 10%+"; }
  [ ! -e "$dir/ErrorLog.Htm" ] || { cat "$dir/ErrorLog.Htm" >&2; fail "$program logged a fatal error"; }
  sql_root -e "DROP DATABASE kivdeb_db; REVOKE ALL PRIVILEGES ON kivdeb_db.* FROM '$KIVTEST_USER'@'localhost'"
  database_made=false
}

# Installing needs root, and a machine where none of the packages is
# installed: the check removes them again. Two checks on one machine take
# turns.
cannot_install=''
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then sudo=(sudo -n); else cannot_install="it runs as $(id -un), without sudo"; fi
fi
exec {lock}>/tmp/kivsqltest-check-deb.lock
flock -w 900 "$lock" || fail "another check of the packages on this machine has held /tmp/kivsqltest-check-deb.lock for 15 minutes"
present=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null | grep -v '^[up]n' || true)
[ -z "$present" ] || cannot_install="this machine has them already (${present//$'\n'/, }): remove them to have them tested"
# A slimmed system (a container image) has dpkg leave out manual pages and
# documentation: the packages would not be installed as they are.
! grep -rqsE '^[[:space:]]*path-exclude' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d ||
  cannot_install="dpkg here leaves some of their files out (path-exclude in /etc/dpkg)"
if [ -n "$cannot_install" ]; then
  echo "Debian packages: not installed, as $cannot_install; their unpacked tree stands in" >&2
  run_program "$tree/usr/bin/kivsqltest"
  "$root/scripts/check-installed.sh" --tree "$tree/usr" "$work/tree" || fail "their unpacked tree failed as an installed one (above)"
  echo "Debian packages: ${packages[*]} hold what they should, lintian is content, and the program and the example ran from their tree"
  exit 0
fi

# Every dependency is installed already (scripts/deps.sh test), so apt
# installs the three packages and nothing else, and removing them leaves the
# machine as it was.
debs=("${deb[$lib_pkg]}" "${deb[$dev_pkg]}" "${deb[$app_pkg]}")
"${sudo[@]}" apt-get install -s "${debs[@]}" >"$work/apt-simulate.log" 2>&1 || {
  cat "$work/apt-simulate.log" >&2
  fail "apt-get cannot install them (above)"
}
new=$(sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$work/apt-simulate.log" | sort | tr '\n' ' ')
[ "$new" = "kivsqltest $dev_pkg $lib_pkg " ] ||
  fail "installing them would install $new: a dependency is missing from scripts/deps.sh test"
find /usr -xdev 2>/dev/null | LC_ALL=C sort >"$work/usr-before.txt"
installed=true
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=300 "${debs[@]}" \
  >"$work/apt-install.log" 2>&1 || {
  cat "$work/apt-install.log" >&2
  fail "apt-get install failed (above)"
}

# dpkg's list of each package is what its archive holds, and it is all there.
for package in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$package")" = "install ok installed" ] ||
    problems+=("$package is not installed: $(dpkg-query -W -f='${Status}' "$package")")
  dpkg-query -L "$package" | LC_ALL=C sort >"$work/$package.listed"
  awk '{ path = "/" $3; sub("/$", "", path); print (path == "" ? "/." : path) }' "$work/$package.entries" |
    LC_ALL=C sort >"$work/$package.held"
  cmp -s "$work/$package.listed" "$work/$package.held" ||
    problems+=("dpkg -L $package differs from its archive: $(diff "$work/$package.held" "$work/$package.listed" | grep '^[<>]' | tr '\n' ' ')")
  while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || problems+=("$package: $path is not on the disk")
  done <"$work/$package.listed"
done
# The trigger ran ldconfig: the loader's cache has the library by its soname.
# (/lib is /usr/lib on Debian 12, and the cache may give either.)
ldconfig -p | grep -qE "^[[:space:]]*libkivsql\\.so\\.$major .* => (/usr)?/lib/.*libkivsql\\.so\\.$major\$" ||
  problems+=("the loader's cache has no libkivsql.so.$major after the install (ldconfig trigger)")
[ "$(man -w kivsqltest 2>/dev/null)" = /usr/share/man/man1/kivsqltest.1.gz ] ||
  problems+=("man -w kivsqltest finds '$(man -w kivsqltest 2>&1)', not /usr/share/man/man1/kivsqltest.1.gz")
stop_on_problems

run_program /usr/bin/kivsqltest
"$root/scripts/check-installed.sh" --system "$work/system" || fail "the installed packages failed for the example (above)"

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -o DPkg::Lock::Timeout=300 "${packages[@]}" \
  >"$work/apt-purge.log" 2>&1 || {
  cat "$work/apt-purge.log" >&2
  fail "apt-get purge failed (above)"
}
installed=false
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
  [[ -z $status || $status == [up]n* ]] || problems+=("$package is still known to dpkg after the purge: $status")
done
! ldconfig -p | grep -qE "=> (/usr)?/lib/.*libkivsql\\.so" || problems+=("the loader's cache still has libkivsql after the purge")
find /usr -xdev 2>/dev/null | LC_ALL=C sort >"$work/usr-after.txt"
left=$(comm -13 "$work/usr-before.txt" "$work/usr-after.txt")
gone=$(comm -23 "$work/usr-before.txt" "$work/usr-after.txt")
[ -z "$left" ] || problems+=("the purge left in /usr: ${left//$'\n'/, }")
[ -z "$gone" ] || problems+=("install and purge took from /usr: ${gone//$'\n'/, }")
stop_on_problems
echo "Debian packages: ${packages[*]} hold what they should, lintian is content; installed, the program and the example ran and the purge left /usr as it was"
