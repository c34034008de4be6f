#!/usr/bin/env bash
# Builds everything and runs the tests against a throwaway MariaDB server that
# lives in a temporary directory and is removed afterwards.
# Extra arguments go to ctest, e.g.: scripts/test.sh -R Driver
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/mariadb.sh

tmp='' ctest_pid=''
cleanup() {
  if [ -n "$ctest_pid" ]; then
    kill -TERM -- "-$ctest_pid" 2>/dev/null || kill -TERM "$ctest_pid" 2>/dev/null || true
    wait "$ctest_pid" 2>/dev/null || true
  fi
  if [ -n "$tmp" ]; then
    mariadb_stop "$tmp/data" "$tmp/s.sock" || true
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

scripts/deps.sh test
scripts/build.sh
build=${BUILD_DIR:-build}

# A unix socket path must stay under ~107 bytes.
tmpbase=${TMPDIR:-/tmp}
[ ${#tmpbase} -le 60 ] || tmpbase=/tmp
tmp=$(mktemp -d "$tmpbase/kivtest.XXXXXX")
sock=$tmp/s.sock
mariadb_test_start "$tmp/data" "$sock"

pw=$(mariadb_password)
mariadb_root "$sock" <<SQL
CREATE DATABASE kivtest_db CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER 'kiv'@'localhost' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON kivtest_db.* TO 'kiv'@'localhost';
GRANT PROCESS ON *.* TO 'kiv'@'localhost';
SQL

export MYSQL_UNIX_PORT=$sock KIVTEST_SOCKET=$sock
export KIVTEST_USER=kiv KIVTEST_PASSWORD=$pw KIVTEST_DATABASE=kivtest_db
export KIVTEST_ROOT_USER=root
export KIVTEST_SERVER_CTL=$root/scripts/test-server-ctl.sh
export KIVTEST_DATADIR=$tmp/data
export QT_QPA_PLATFORM=offscreen

# In its own process group, so that an interrupt reaches the trap at once and
# the trap can end ctest together with the test it runs.
setsid ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 "$@" &
ctest_pid=$!
rc=0
wait "$ctest_pid" || rc=$?
ctest_pid=''
exit "$rc"
