#!/usr/bin/env bash
# Measures the stock list's refresh against its peers (the raw client
# library, the SQL class, Qt's QSqlQueryModel) and the start-up against a
# bare Qt program, on a throwaway MariaDB server in a temporary directory.
# Usage: scripts/bench.sh [MAX_ROWS [options of kiv_list_refresh_bench]]
#   MAX_ROWS (default 1000000): the sizes 10,000, 100,000 and 1,000,000 up to
#   it, e.g. scripts/bench.sh 100000 for a quick run; --runs R sets the runs.
# Then the actions section (below): the stock window's actions against a
# server elsewhere, the program beside Qt's route.
#   scripts/bench.sh actions [options of kiv_actions_bench] runs that section
#   alone, e.g. scripts/bench.sh actions --runs 3 --delays 0,25
# Then the list section: the stock list sorted by each column, the
# type-ahead and the find line, on a million rows, and its refresh against
# the same refresh built from an earlier commit (in build-bench-baseline/).
#   scripts/bench.sh list [options of kiv_grid_sort_bench] runs that section
#   alone, e.g. scripts/bench.sh list --rows 100000 --runs 3
# Release build in build-bench/ (BENCH_BUILD_DIR chooses another).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/mariadb.sh

# bench_build TARGET...: the benchmarks named, built for Release in $build.
build=${BENCH_BUILD_DIR:-build-bench}
# BENCH_SOURCE_DIR: other sources than these (the list section's baseline).
bench_build() {
  cmake -S "${BENCH_SOURCE_DIR:-.}" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "$@"
}

# pin_server DATADIR: the server of DATADIR on the last CPU, and `pin` the
# command prefix that keeps a benchmark on the others. Left to the
# scheduler, the server thread that sorts and sends for a route and the
# route's process sometimes share a CPU and sometimes not, and on a virtual
# machine one CPU can run much slower than another for a while: a
# million-row route's time swung by half from process to process. Pinned,
# every route meets the same placement. Needs two CPUs numbered from 0.
pin=()
pin_server() {
  local cpus
  cpus=$(nproc)
  if [ "$cpus" -ge 2 ] && [ "$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)" = "0-$((cpus - 1))" ]; then
    taskset -a -p -c $((cpus - 1)) "$(cat "$1/mariadbd.pid")" >/dev/null
    pin=(taskset -c "0-$((cpus - 2))")
  else
    echo "not pinning the server and the benchmark to CPUs of their own (fewer than two, or not numbered from 0)" >&2
  fi
}

# ---- Actions against a server elsewhere ----------------------------------
# The program and a Qt program doing the same work (one QSqlDatabase kept
# open over QMYSQL) press the stock window's buttons against a server with
# TLS on 127.0.0.1, reached through the benchmark's own proxy, which adds a
# delay each way and counts the round trips. A server of its own, certificates
# made as the test command makes them, and the program's TLS options from an
# option file as a user would write them. A full run runs this section last,
# as a process of its own.
if [ "${1:-}" = actions ]; then
  shift
  act=''
  # shellcheck disable=SC2317 # run by the trap
  actions_cleanup() { mariadb_temp_remove "$act"; }
  mariadb_cleanup_trap actions_cleanup

  scripts/deps.sh bench
  command -v openssl >/dev/null || { echo "openssl is needed for the certificates (scripts/deps.sh test)" >&2; exit 1; }
  bench_build kiv_actions_bench

  act=$(mariadb_temp_dir kivactions)
  scripts/test-certs.sh "$act/certs"
  port=''
  mariadb_free_port port
  mariadb_tcp_start "$act/data" "$act/s.sock" "$port" --ssl-ca="$act/certs/ca.pem" \
    --ssl-cert="$act/certs/server-cert.pem" --ssl-key="$act/certs/server-key.pem"
  pw=$(mariadb_password)
  mariadb_app_db_tcp "$act/s.sock" kivtest_db kiv "$pw"
  # Over TCP only with TLS: a route that did not set it up cannot log in.
  mariadb_root "$act/s.sock" -e "ALTER USER 'kiv'@'127.0.0.1' REQUIRE SSL"

  # The server on the last CPU, the routes and the proxy on the others.
  pin_server "$act/data"

  # The program verifies the server as a user configures it (README, TLS):
  # signed by the CA, and issued for the host it connects to.
  printf '[client]\nssl-ca = %s\nssl-verify-server-cert\n' "$act/certs/ca.pem" >"$act/options.cnf"
  # The table is loaded through the server's socket; the routes go by TCP.
  export MYSQL_UNIX_PORT=$act/s.sock KIVTEST_SOCKET=$act/s.sock KIVSQL_OPTION_FILE=$act/options.cnf
  export KIVTEST_USER=kiv KIVTEST_PASSWORD=$pw KIVTEST_DATABASE=kivtest_db
  export KIVBENCH_TLS_PORT=$port KIVBENCH_CA=$act/certs/ca.pem
  export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$act/xdg
  mkdir -m 700 "$XDG_RUNTIME_DIR" "$act/work"
  cd "$act/work"
  "${pin[@]}" "$root/$build/bench/kiv_actions_bench" --baseline "$root/bench/actions_baseline.txt" "$@"
  exit
fi
# ---- end of the actions section ------------------------------------------

# ---- The list: sorting, type-ahead, find ---------------------------------
# The program's own stock window filled from a million-row table by its
# refresh, on a server of its own configured as below; the benchmark sorts
# each column both ways, types on the grid and looks for texts in the find
# line, runs the refresh beside the same refresh of an earlier commit, and
# says which target it missed (exit status 3).
if [ "${1:-}" = list ]; then
  shift
  lst=''
  # shellcheck disable=SC2317 # run by the trap
  list_cleanup() { mariadb_temp_remove "$lst"; }
  mariadb_cleanup_trap list_cleanup

  # No peer here: Qt's MySQL driver is not needed.
  scripts/deps.sh run
  bench_build kiv_grid_sort_bench kiv_refresh_probe
  # The refresh probe also built from the commit before the count, the
  # greyed list and the progress, whose refresh each round runs beside
  # this commit's (Update over the full list at most 1.02x its time).
  baseline=f5c31f71a35bf083489e3720d06158702e8aabae
  base_dir=$build-baseline
  git cat-file -e "$baseline^{commit}" 2>/dev/null || {
    echo "commit $baseline (the refresh's baseline) is not in this clone; fetch the whole history (git fetch --unshallow)" >&2
    exit 1
  }
  if [ "$(cat "$base_dir/src/.commit" 2>/dev/null)" != "$baseline" ]; then
    rm -rf "$base_dir"
    mkdir -p "$base_dir/src"
    git archive "$baseline" | tar -x -C "$base_dir/src"
    # shellcheck disable=SC2016 # CMake's variable, for CMake to expand
    echo 'include(${CMAKE_CURRENT_SOURCE_DIR}/refresh_probe.cmake)' >>"$base_dir/src/bench/CMakeLists.txt"
    echo "$baseline" >"$base_dir/src/.commit"
  fi
  cp bench/refresh_probe.cpp bench/refresh_probe.cmake "$base_dir/src/bench/"
  BENCH_SOURCE_DIR=$base_dir/src build=$base_dir/build bench_build kiv_refresh_probe

  lst=$(mariadb_temp_dir kivlist)
  mariadb_start "$lst/data" "$lst/s.sock" --innodb-buffer-pool-size=1G
  pw=$(mariadb_password)
  mariadb_app_db "$lst/s.sock" kivtest_db kiv "$pw"
  pin_server "$lst/data"
  export MYSQL_UNIX_PORT=$lst/s.sock KIVTEST_SOCKET=$lst/s.sock KIVSQL_OPTION_FILE=
  export KIVTEST_USER=kiv KIVTEST_PASSWORD=$pw KIVTEST_DATABASE=kivtest_db
  export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$lst/xdg
  mkdir -m 700 "$XDG_RUNTIME_DIR" "$lst/work"
  cd "$lst/work"
  "${pin[@]}" "$root/$build/bench/kiv_grid_sort_bench" --probe "$root/$build/bench/kiv_refresh_probe" \
    --baseline-probe "$root/$base_dir/build/bench/kiv_refresh_probe" --baseline-name "${baseline:0:7}" "$@"
  exit
fi
# ---- end of the list section ---------------------------------------------

max=${1:-1000000}
[ $# -gt 0 ] && shift
case $max in
  '' | *[!0-9]*) echo "usage: $0 [MAX_ROWS [--runs R] [--startup-runs S]]" >&2; exit 2 ;;
esac

tmp=''
cleanup() { mariadb_temp_remove "$tmp"; }
mariadb_cleanup_trap cleanup

scripts/deps.sh bench
bench_build kiv_list_refresh_bench kiv_start_program_probe kiv_start_bare_qt_probe

tmp=$(mariadb_temp_dir kivbench)
sock=$tmp/s.sock
# Configured like the test server, with a buffer pool that holds a
# million-row table, so that no run reads it from disk.
mariadb_start "$tmp/data" "$sock" --innodb-buffer-pool-size=1G

# The server on a CPU of its own, the benchmark and its routes on the others.
pin_server "$tmp/data"

pw=$(mariadb_password)
mariadb_app_db "$sock" kivtest_db kiv "$pw"

# KIVSQL_OPTION_FILE set but empty: no option file of the machine's sends
# the routes' connections to another server.
export MYSQL_UNIX_PORT=$sock KIVTEST_SOCKET=$sock KIVSQL_OPTION_FILE=
export KIVTEST_USER=kiv KIVTEST_PASSWORD=$pw KIVTEST_DATABASE=kivtest_db
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR" "$tmp/work"
# The program's start-up reads its settings files from the working
# directory: an empty one, so that nothing of the caller's is read.
cd "$tmp/work"
refresh_status=0
"${pin[@]}" "$root/$build/bench/kiv_list_refresh_bench" --max-rows "$max" "$@" || refresh_status=$?
[ "$refresh_status" -eq 0 ] || [ "$refresh_status" -eq 3 ] || exit "$refresh_status"

# The actions and list sections (above), each with its own server.
actions_status=0
"$root/scripts/bench.sh" actions || actions_status=$?
[ "$actions_status" -eq 0 ] || [ "$actions_status" -eq 3 ] || exit "$actions_status"
list_status=0
"$root/scripts/bench.sh" list || list_status=$?
[ "$list_status" -eq 0 ] || [ "$list_status" -eq 3 ] || exit "$list_status"
[ "$refresh_status" -eq 0 ] && [ "$actions_status" -eq 0 ] && [ "$list_status" -eq 0 ] || exit 3
