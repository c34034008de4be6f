#!/usr/bin/env bash
# Builds everything and runs the tests against throwaway MariaDB servers that
# live in a temporary directory and are removed afterwards: the test server
# (unix socket), a TLS server and a plain server on 127.0.0.1, and a
# three-node Galera cluster on 127.0.0.1.
# Extra arguments go to ctest, e.g.: scripts/test.sh -R Driver
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/mariadb.sh

tmp='' ctest_pid='' fuzz_pid='' starts=()
cleanup() {
  local pid
  for pid in $ctest_pid $fuzz_pid; do
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  # A server that is still starting has no pid file yet to be stopped by.
  for pid in "${starts[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$tmp" ]; then
    mariadb_stop "$tmp/data" "$tmp/s.sock" || true
    mariadb_stop "$tmp/tls" "$tmp/tls.sock" || true
    mariadb_stop "$tmp/plain" "$tmp/plain.sock" || true
    mariadb_cluster_stop "$tmp/cluster" || true
    rm -rf "$tmp"
  fi
}
mariadb_cleanup_trap cleanup

scripts/deps.sh test

# The servers start in the background while the build runs; each start logs
# to its own file, shown when it fails. The cluster's nodes run as user
# mysql when this runs as root: they must reach the directory.
tmp=$(mariadb_temp_dir kivtest)
chmod 711 "$tmp"
sock=$tmp/s.sock
pw=$(mariadb_password)
scripts/test-certs.sh "$tmp/certs"
tls_port='' plain_port=''
mariadb_free_port tls_port
mariadb_free_port plain_port
declare -A start_of=()
# start NAME COMMAND...: runs the command in the background, logged.
start() {
  local name=$1
  shift
  (
    begun=$SECONDS
    "$@"
    echo "$name: up in $((SECONDS - begun)) s"
  ) >"$tmp/start-$name.log" 2>&1 &
  starts+=($!)
  start_of[$!]=$name
}
# PROCESS: the tests look at the server's connection list.
socket_server() {
  mariadb_test_start "$tmp/data" "$sock" && mariadb_app_db "$sock" kivtest_db kiv "$pw" PROCESS
}
tls_server() {
  mariadb_tcp_start "$tmp/tls" "$tmp/tls.sock" "$tls_port" --ssl-ca="$tmp/certs/ca.pem" \
    --ssl-cert="$tmp/certs/server-cert.pem" --ssl-key="$tmp/certs/server-key.pem" &&
    mariadb_app_db_tcp "$tmp/tls.sock" kivtest_db kiv "$pw" PROCESS
}
# Without a certificate the server offers no TLS.
plain_server() {
  mariadb_tcp_start "$tmp/plain" "$tmp/plain.sock" "$plain_port" &&
    mariadb_app_db_tcp "$tmp/plain.sock" kivtest_db kiv "$pw" PROCESS
}
# The user and database made on node 1 reach the others by replication.
cluster() {
  mkdir "$tmp/cluster" && mariadb_cluster_start "$tmp/cluster" &&
    mariadb_app_db_tcp "$tmp/cluster/n1/s.sock" kivtest_db kiv "$pw" PROCESS
}
start socket socket_server
start tls tls_server
start plain plain_server
start cluster cluster

# The layout check needs no build; its failure, like that of the installed
# package below, fails the run after the tests have run.
failed=()
scripts/format.sh check || failed+=("formatting (scripts/format.sh)")
# Configured for /usr, where the Debian packages that scripts/check-deb.sh
# makes of this build install: the library directory is then Debian's
# multiarch one, as in the packages of scripts/package.sh.
scripts/build.sh -DCMAKE_INSTALL_PREFIX=/usr
build=${BUILD_DIR:-build}

# wait_started: waits for the servers' starts; fails with the log of each
# start that failed.
wait_started() {
  local pid rc=0
  for pid in "${starts[@]}"; do
    if wait "$pid"; then
      tail -n 1 "$tmp/start-${start_of[$pid]}.log"
    else
      echo "starting the ${start_of[$pid]} server failed:" >&2
      cat "$tmp/start-${start_of[$pid]}.log" >&2
      rc=1
    fi
  done
  starts=()
  return "$rc"
}
wait_started

# The TLS server offers TLS with the certificate of our authority, the plain
# one none: the tests of both rest on it.
tls_check() {
  MYSQL_PWD=$pw mariadb --no-defaults -h127.0.0.1 -P"$1" -ukiv kivtest_db --connect-timeout=10 \
    --ssl-verify-server-cert --ssl-ca="$tmp/certs/ca.pem" -N -e "SHOW STATUS LIKE 'Ssl_version'" 2>&1
}
[[ $(tls_check "$tls_port") == Ssl_version$'\t'TLS* ]] ||
  { echo "the TLS server on port $tls_port offers no verified TLS: $(tls_check "$tls_port")" >&2; exit 1; }
if [ "$(mariadb_root "$tmp/plain.sock" -N -e 'SELECT @@have_ssl')" = YES ] || tls_check "$plain_port" >/dev/null; then
  echo "the plain server on port $plain_port offers TLS" >&2
  exit 1
fi

export MYSQL_UNIX_PORT=$sock KIVTEST_SOCKET=$sock
export KIVTEST_USER=kiv KIVTEST_PASSWORD=$pw KIVTEST_DATABASE=kivtest_db
export KIVTEST_ROOT_USER=root
export KIVTEST_SERVER_CTL=$root/scripts/test-server-ctl.sh
export KIVTEST_DATADIR=$tmp/data
export QT_QPA_PLATFORM=offscreen
# The TCP servers: same user, password and database; root has no TCP access.
export KIVTEST_TLS_PORT=$tls_port KIVTEST_PLAIN_PORT=$plain_port
export KIVTEST_CA=$tmp/certs/ca.pem KIVTEST_OTHER_CA=$tmp/certs/other-ca.pem
# The cluster: node N has its root socket at $KIVTEST_CLUSTER_DIR/nN/s.sock
# and its pid file at $KIVTEST_CLUSTER_DIR/nN/data/mariadbd.pid.
KIVTEST_CLUSTER_PORTS=$(<"$tmp/cluster/ports")
export KIVTEST_CLUSTER_PORTS KIVTEST_CLUSTER_DIR=$tmp/cluster
# No test reads the option files of the user who runs them.
export KIVSQL_OPTION_FILE=

scripts/check-installed.sh "$build" "$tmp/installed" || failed+=("installed package (scripts/check-installed.sh)")
scripts/check-deb.sh "$build" "$tmp/deb" || failed+=("Debian packages (scripts/check-deb.sh)")

# In its own process group, so that an interrupt reaches the trap at once and
# the trap can end ctest together with the test it runs. A case that hangs
# (a GUI test facing a box it does not expect waits for ever) fails after five
# minutes instead of CTest's default 25; the slowest case takes about 35 s
# under the sanitizers.
run_ctest() {
  local status=0
  setsid ctest --test-dir "$1" --output-on-failure --no-tests=error --timeout 300 -j2 "${@:2}" &
  ctest_pid=$!
  wait "$ctest_pid" || status=$?
  ctest_pid=''
  return "$status"
}
rc=0
run_ctest "$build" "$@" || rc=$?

# The cluster test killed node 1: it joins the cluster again while the
# sanitizer build runs, so that the failover is tried once more, under the
# sanitizers (and at no cost in time).
if ! mariadb_ping "$tmp/cluster/n1/s.sock"; then
  start cluster-node-1 mariadb_cluster_rejoin "$tmp/cluster" 1
fi

# The whole suite once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer, against the same servers. Leaks are checked at
# the exit of every test; tests/sanitizer/lsan.supp names the third-party
# libraries whose process-long caches are not ours to free. The build runs
# the test programs too (to list their tests), so the options come first.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
asan_build=${build}-asan
BUILD_DIR=$asan_build scripts/build.sh -DKIV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
wait_started || failed+=("node 1 of the cluster joining again")

# The statement builder's fuzz target runs for 60 s beside the sanitizer
# suite: it takes one core, and the suite leaves about one idle (it waits on
# the server and the windows, and its serial tests use one core at most).
FUZZ_BUILD_DIR=${build}-fuzz setsid scripts/fuzz.sh 60 >"$tmp/fuzz.log" 2>&1 &
fuzz_pid=$!
run_ctest "$asan_build" "$@" || rc=$?
fuzz_rc=0
wait "$fuzz_pid" || fuzz_rc=$?
fuzz_pid=''
cat "$tmp/fuzz.log"
[ "$fuzz_rc" -eq 0 ] || failed+=("fuzzing of the statement builder (scripts/fuzz.sh)")
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed besides the tests: %s\n' "${failed[@]}" >&2
  [ "$rc" -ne 0 ] || rc=1
fi
exit "$rc"
