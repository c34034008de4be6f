#!/usr/bin/env bash
# Makes the Debian package of a build (cpack -G DEB) and proves it: it holds
# the program with its desktop entry and icon and the SQL class for other
# programs, owned by root with Debian's modes and no empty directories; its
# Depends names Qt 6, the MariaDB client library and the fonts that the
# windows ask for; its binaries are stripped, carry no run path and find
# every library they need; and its unpacked tree serves another program as an
# installed one does (scripts/check-installed.sh --tree: headers, exports, the
# example built with CMake and with pkg-config and run against the test
# server with the packaged library).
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
  echo "Debian package: $*" >&2
  exit 1
}
problems=()
# Lists every problem found so far, so that one run names them all.
stop_on_problems() {
  [ ${#problems[@]} -eq 0 ] && return
  printf 'Debian package: %s\n' "${problems[@]}" >&2
  exit 1
}

[ -f "$build/CPackConfig.cmake" ] || fail "$build has no CPackConfig.cmake (configure it with the top CMakeLists.txt)"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed in $build"
}
mapfile -t debs < <(find "$work/out" -maxdepth 1 -name '*.deb')
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} .deb files in $work/out, not one"
deb=${debs[0]}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
major=${version%%.*}
[ -n "$version" ] || fail "no CMAKE_PROJECT_VERSION in $build/CMakeCache.txt"

# The control fields. dpkg-shlibdeps worked out the libraries' packages from
# the binaries; the fonts are named by hand.
[ "$(dpkg-deb -f "$deb" Package)" = kivsqltest ] || problems+=("the package is named '$(dpkg-deb -f "$deb" Package)', not kivsqltest")
[[ $(dpkg-deb -f "$deb" Version) == "$version"-* ]] ||
  problems+=("its version $(dpkg-deb -f "$deb" Version) is not the project's $version with a Debian revision")
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(tr ',|' '\n' <<<"$depends" | sed -E 's/^[[:space:]]*//; s/[[:space:](].*//')
for want in libqt6widgets6 libqt6core6 'libmariadb[0-9]+' fonts-liberation2; do
  grep -qEx "$want" <<<"$depended" || problems+=("Depends names no $want: $depends")
done
# Programs built against libkivsql get their dependency on this package from
# the shlibs file; dpkg runs ldconfig through the trigger.
grep -qE "^libkivsql $major kivsqltest " <<<"$(dpkg-deb -I "$deb" shlibs 2>&1)" ||
  problems+=("its shlibs file names no libkivsql $major")
grep -qx 'activate-noawait ldconfig' <<<"$(dpkg-deb -I "$deb" triggers 2>&1)" ||
  problems+=("it has no ldconfig trigger")

# Every file and link that it must hold, with its mode, and nothing else: the
# library directory is lib/<multiarch> for a build configured with the prefix
# /usr (scripts/package.sh), else lib.
dpkg-deb --contents "$deb" >"$work/contents.txt"
awk '{ print $1, $2, substr($6, 3) }' "$work/contents.txt" >"$work/entries.txt"
lib='usr/lib(/[a-z0-9_]+-linux-[a-z0-9_]+)?'
expected=(
  "-rwxr-xr-x usr/bin/kivsqltest"
  "-rw-r--r-- usr/share/applications/kivsqltest\.desktop"
  "-rw-r--r-- usr/share/icons/hicolor/scalable/apps/kivsqltest\.svg"
  "-rw-r--r-- $lib/libkivsql\.so\.${version//./\\.}"
  "lrwxrwxrwx $lib/libkivsql\.so\.$major"
  "lrwxrwxrwx $lib/libkivsql\.so"
  "-rw-r--r-- $lib/cmake/KivSql/KivSqlConfig\.cmake"
  "-rw-r--r-- $lib/cmake/KivSql/KivSqlConfigVersion\.cmake"
  "-rw-r--r-- $lib/cmake/KivSql/KivSqlTargets\.cmake"
  "-rw-r--r-- $lib/cmake/KivSql/KivSqlTargets-[a-z]+\.cmake"
  "-rw-r--r-- $lib/pkgconfig/kivsql\.pc"
)
for header in sql.h value.h decimal.h work_area.h gui_kit.h process_language.h export.h; do
  expected+=("-rw-r--r-- usr/include/kivsql/${header//./\\.}")
done
files=$(grep -v '^d' "$work/entries.txt" | cut -d' ' -f1,3)
for entry in "${expected[@]}"; do
  grep -qEx -- "$entry" <<<"$files" || problems+=("it holds nothing that matches '$entry' (mode and path)")
done
allowed=$(printf '|(%s)' "${expected[@]}")
unexpected=$(grep -vEx -- "${allowed#|}" <<<"$files" || true)
[ -z "$unexpected" ] || problems+=("it holds files that it should not: ${unexpected//$'\n'/, }")
while read -r mode owner path; do
  [ -n "$path" ] || continue
  [ "$owner" = root/root ] || problems+=("$path is owned by $owner, not root/root")
  [[ $path == usr/* ]] || problems+=("$path is outside /usr")
  [[ $mode != d* || $mode == drwxr-xr-x ]] || problems+=("directory $path has mode $mode, not drwxr-xr-x")
done <"$work/entries.txt"
# A directory is empty when no other entry lies below it.
empty=$(awk '{ path[NR] = $3; dir[NR] = $1 ~ /^d/ }
  END { for (i in path) if (dir[i] && path[i] != "") {
    below = 0
    for (j in path) if (j != i && index(path[j], path[i]) == 1) below = 1
    if (!below) print path[i] } }' "$work/entries.txt")
[ -z "$empty" ] || problems+=("it holds empty directories: ${empty//$'\n'/, }")
stop_on_problems

tree=$work/root
dpkg-deb -x "$deb" "$tree"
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
# Nothing in it points back at the tree it was built in.
leaks=$(grep -rlF -e "$build" -e "$root" "$tree" || true)
leaks=${leaks//"$tree"\//}
[ -z "$leaks" ] || problems+=("files that name the build or source directory: ${leaks//$'\n'/, }")

# The menu entry starts the packaged program and shows the packaged icon.
desktop=$tree/usr/share/applications/kivsqltest.desktop
tryexec=$(sed -n 's/^TryExec=//p' "$desktop")
[ -n "$tryexec" ] && [ -x "$tree/usr/bin/$tryexec" ] || problems+=("the desktop entry's TryExec '$tryexec' is not in usr/bin")
icon=$(sed -n 's/^Icon=//p' "$desktop")
compgen -G "$tree/usr/share/icons/hicolor/*/apps/$icon.*" >/dev/null ||
  problems+=("the desktop entry's Icon '$icon' is not in usr/share/icons/hicolor")
stop_on_problems

"$root/scripts/check-installed.sh" --tree "$tree/usr" "$work/tree" || fail "its unpacked tree failed as an installed one (above)"
echo "Debian package: ${deb##*/} holds what it should, and the example ran against its library"
