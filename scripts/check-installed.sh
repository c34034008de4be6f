#!/usr/bin/env bash
# Proves the installed package as another program uses it: installs the build
# into a temporary prefix, builds examples/ against it once through the CMake
# package and once through pkg-config, and runs both against the test server.
# Usage: scripts/check-installed.sh BUILD_DIR WORK_DIR
#        scripts/check-installed.sh --tree PREFIX WORK_DIR
#        scripts/check-installed.sh --system WORK_DIR
# The second form checks a tree that is installed already, as a system
# directory (scripts/check-deb.sh: the unpacked Debian packages' usr/): the
# examples are built without a run path and find the library through
# LD_LIBRARY_PATH, as the loader finds it in /usr. The third checks the
# Debian packages installed in /usr (scripts/check-deb.sh installs them):
# the examples find the CMake package, kivsql.pc and the library with no
# hint at all, as a user's own program does.
# Needs the KIVTEST_* environment of scripts/test.sh; WORK_DIR is made afresh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case ${1:-} in
  --tree) mode=tree prefix=$(cd "$2" && pwd) work=$3 label="package tree $2" ;;
  --system) mode=system prefix=/usr work=$2 label="installed Debian packages" ;;
  *) mode=build build=$1 work=$2 prefix='' label="installed package" ;;
esac
: "${KIVTEST_USER:?not set: run it from scripts/test.sh}"

rm -rf "$work"
mkdir -p "$work"
step() {
  local log=$work/$1.log
  shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "$label: '$*' failed" >&2; exit 1; }
}

if [ $mode = build ]; then
  prefix=$work/prefix
  step install cmake --install "$build" --prefix "$prefix"
fi
# The headers that other programs see must not pull in Qt or the client library.
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]*[>/]|mysql|mariadb|errmsg)' \
  "$prefix/include/kivsql"; then
  echo "$label: a public header includes Qt or the client library" >&2
  exit 1
fi

# Every installed header compiles alone, with only the installed ones beside
# it (in /usr, the system's are there too: scripts/check-deb.sh makes sure
# that the packages hold no header outside include/kivsql).
if [ $mode != system ] && ls "$prefix/include" | grep -qvx kivsql; then
  echo "$label: headers outside include/kivsql: $(ls "$prefix/include")" >&2
  exit 1
fi
for header in "$prefix"/include/kivsql/*.h; do
  printf '#include <kivsql/%s>\n' "${header##*/}" >"$work/header.cpp"
  step "header-${header##*/}" "${CXX:-c++}" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include" \
    "$work/header.cpp"
done

# The library exports what the installed headers declare and nothing else.
# Each exported function of ours is declared there (" name(") and each type
# with typeinfo or a vtable is marked KIVSQL_EXPORT; the internals are named
# too, so that a slip says at once what leaked. Nothing else is exported:
# not the standard library's templates that the objects instantiate
# (sqlclass/libkivsql.map keeps them inside).
if [ $mode = system ]; then
  # Found as a program's link finds it: kivsql.pc in pkg-config's own path.
  lib=$(readlink -f "$(pkg-config --variable=libdir kivsql)/libkivsql.so")
else
  lib=$(find "$prefix" -name 'libkivsql.so.*' -type f -print -quit)
fi
nm -D --defined-only --demangle "$lib" | cut -d' ' -f3- >"$work/exports.txt"
internal='Registry|statement::|sqltab::|bounded::|catalogue::|GridModel|KitWindow|WindowRegistry|InputDialog'
internal+='|PackedRows|ChunkMemory|MysqlWorkArea|OpenError|callerChain|htmlEscaped|kiv::(trimmed|sameName|descend|isBlank)'
leaked=$(grep -E "$internal" "$work/exports.txt" || true)
others=$(grep -vE '^((typeinfo|typeinfo name|vtable) for )?kiv::' "$work/exports.txt" || true)
[ -z "$others" ] || leaked+=$'\n'"outside the API: $others"
while read -r kind name; do
  case $kind in
    function) grep -qF " $name(" "$prefix"/include/kivsql/*.h ;;
    type) grep -qE "(class|struct) KIVSQL_EXPORT $name\b" "$prefix"/include/kivsql/*.h ;;
    *) false ;;
  esac || leaked+=$'\n'"$kind $name is not declared for export in include/kivsql"
done < <(sed -nE -e 's/^(typeinfo|typeinfo name|vtable) for kiv::([A-Za-z_:]*::)?([A-Za-z_]+)$/type \3/p' \
  -e 's/^kiv::([A-Za-z_]+::)*(operator[^(]*|~?[A-Za-z_]+)(\[abi:[a-z0-9]+\])?\(.*/function \2/p' \
  -e 's/^kiv::.*/symbol &/p' "$work/exports.txt" | sort -u)
for name in 'kiv::SQL::New()' 'kiv::SQL::Connect(' 'kiv::SQL::Select(' 'kiv::SQL::Area(' 'kiv::Value::kind()' \
  'kiv::Decimal::parse(' 'kiv::ColumnMap::set(' 'kiv::operator==(kiv::Value const&' 'kiv::gui::start(int&, char**)' \
  'kiv::setProcessLanguage(' 'typeinfo for kiv::WorkArea'; do
  grep -qF -- "$name" "$work/exports.txt" || leaked+=$'\n'"the public $name is not exported"
done
if [ -n "$leaked" ]; then
  printf '%s: libkivsql exports other than its public API:\n%s\n' "$label" "${leaked#$'\n'}" >&2
  exit 1
fi

# A program built against a prefix of its own finds the library through its
# run path; one built against a system directory has none, and the loader's
# search path (LD_LIBRARY_PATH for the unpacked tree, the loader's cache for
# /usr) finds the library.
pc_env=() cmake_hint=() pc_rpath=() cmake_rpath=() run_env=()
if [ $mode != system ]; then
  pc_env=(PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name kivsql.pc -print -quit)")")
  cmake_hint=(-DCMAKE_PREFIX_PATH="$prefix")
fi
case $mode in
  build) pc_rpath=("-Wl,-rpath,$(env "${pc_env[@]}" pkg-config --variable=libdir kivsql)") ;;
  tree) cmake_rpath=(-DCMAKE_SKIP_RPATH=ON) run_env=(LD_LIBRARY_PATH="${lib%/*}") ;;
  system) cmake_rpath=(-DCMAKE_SKIP_RPATH=ON) ;;
esac

# The two builds run side by side: each is mostly one process.
mkdir -p "$work/pkg-config"
flags=$(env "${pc_env[@]}" pkg-config --cflags --libs kivsql) || {
  echo "$label: pkg-config cannot use kivsql.pc (above)" >&2
  exit 1
}
read -ra pc_flags <<<"$flags"
step pkg-config-build "${CXX:-c++}" -std=c++20 -Wall -Wextra -Werror -o "$work/pkg-config/stock_item" \
  "$root/examples/stock_item.cpp" "${pc_flags[@]}" "${pc_rpath[@]}" &
pkg_config_build=$!

step cmake-configure cmake -S "$root/examples" -B "$work/cmake" "${cmake_hint[@]}" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" "${cmake_rpath[@]}"
step cmake-build cmake --build "$work/cmake"
wait "$pkg_config_build"

expected=$'inserted 1 row\n1001 | Hex bolt M8x40, zinc plated | A-01-03 | 250 | 0.35'
for exe in "$work/cmake/stock_item" "$work/pkg-config/stock_item"; do
  # The library under test, not one installed elsewhere on the system.
  [ $mode = build ] || ! readelf -d "$exe" | grep -qE '\((RPATH|RUNPATH)\)' || {
    echo "$label: $exe has a run path: $(readelf -d "$exe" | grep -E '\((RPATH|RUNPATH)\)')" >&2
    exit 1
  }
  linked=$(env "${run_env[@]}" ldd "$exe" | sed -n 's/^[[:space:]]*\(libkivsql\.so\)/\1/p')
  used=$(awk '{ print $3 }' <<<"$linked")
  if [ -z "$used" ] || [ "$(realpath -q -- "$used")" != "$(realpath -- "$lib")" ]; then
    printf '%s: %s does not load %s; ldd says: %s\n' "$label" "$exe" "$lib" "${linked:-no libkivsql}" >&2
    exit 1
  fi
  out=$(env "${run_env[@]}" QT_QPA_PLATFORM=offscreen "$exe" localhost "$KIVTEST_USER" "${KIVTEST_PASSWORD:-}" \
    "$KIVTEST_DATABASE" 2>"$work/stderr.log") || {
    cat "$work/stderr.log" >&2
    echo "$label: $exe failed" >&2
    exit 1
  }
  if [ "$out" != "$expected" ]; then
    printf '%s: %s printed\n%s\ninstead of\n%s\n' "$label" "$exe" "$out" "$expected" >&2
    exit 1
  fi
done
echo "$label: the example built with CMake and with pkg-config ran against the test server"
