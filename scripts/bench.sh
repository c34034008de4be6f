#!/usr/bin/env bash
# Measures the stock list's refresh against its peers (the raw client
# library, the SQL class, Qt's QSqlQueryModel) and the start-up against a
# bare Qt program, on a throwaway MariaDB server in a temporary directory.
# Usage: scripts/bench.sh [MAX_ROWS [options of kiv_list_refresh_bench]]
#   MAX_ROWS (default 1000000): the sizes 10,000, 100,000 and 1,000,000 up to
#   it, e.g. scripts/bench.sh 100000 for a quick run; --runs R sets the runs.
# Release build in build-bench/ (BENCH_BUILD_DIR chooses another).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/mariadb.sh

max=${1:-1000000}
[ $# -gt 0 ] && shift
case $max in
  '' | *[!0-9]*) echo "usage: $0 [MAX_ROWS [--runs R] [--startup-runs S]]" >&2; exit 2 ;;
esac

tmp=''
cleanup() {
  if [ -n "$tmp" ]; then
    mariadb_stop "$tmp/data" "$tmp/s.sock" || true
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

scripts/deps.sh bench
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kiv_list_refresh_bench kiv_start_program_probe kiv_start_bare_qt_probe

tmp=$(mariadb_temp_dir kivbench)
sock=$tmp/s.sock
# Configured like the test server, with a buffer pool that holds a
# million-row table, so that no run reads it from disk.
mariadb_start "$tmp/data" "$sock" --innodb-buffer-pool-size=1G

# The server on a CPU of its own, the benchmark and its routes on the
# others. Left to the scheduler, the server thread that sorts and sends for
# a route and the route's process sometimes share a CPU and sometimes not,
# and on a virtual machine one CPU can run much slower than another for a
# while: a million-row route's time swung by half from process to process.
# Pinned, every route meets the same placement. Needs two CPUs numbered from 0.
pin=()
cpus=$(nproc)
if [ "$cpus" -ge 2 ] && [ "$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)" = "0-$((cpus - 1))" ]; then
  taskset -a -p -c $((cpus - 1)) "$(cat "$tmp/data/mariadbd.pid")" >/dev/null
  pin=(taskset -c "0-$((cpus - 2))")
else
  echo "not pinning the server and the routes to CPUs of their own (fewer than two, or not numbered from 0)" >&2
fi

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
"${pin[@]}" "$root/$build/bench/kiv_list_refresh_bench" --max-rows "$max" "$@"
