#!/usr/bin/env bash
# Builds everything and runs the tests against a throwaway MariaDB server that
# lives in a temporary directory and is removed afterwards.
# Extra arguments go to ctest, e.g.: scripts/test.sh -R Driver
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/mariadb.sh

tmp='' ctest_pid='' fuzz_pid=''
cleanup() {
  local pid
  for pid in $ctest_pid $fuzz_pid; do
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "$tmp" ]; then
    mariadb_stop "$tmp/data" "$tmp/s.sock" || true
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

scripts/deps.sh test
# The layout check needs no build; its failure, like that of the installed
# package below, fails the run after the tests have run.
failed=()
scripts/format.sh check || failed+=("formatting (scripts/format.sh)")
scripts/build.sh
build=${BUILD_DIR:-build}

tmp=$(mariadb_temp_dir kivtest)
sock=$tmp/s.sock
mariadb_test_start "$tmp/data" "$sock"

pw=$(mariadb_password)
# PROCESS: the tests look at the server's connection list.
mariadb_app_db "$sock" kivtest_db kiv "$pw" PROCESS

export MYSQL_UNIX_PORT=$sock KIVTEST_SOCKET=$sock
export KIVTEST_USER=kiv KIVTEST_PASSWORD=$pw KIVTEST_DATABASE=kivtest_db
export KIVTEST_ROOT_USER=root
export KIVTEST_SERVER_CTL=$root/scripts/test-server-ctl.sh
export KIVTEST_DATADIR=$tmp/data
export QT_QPA_PLATFORM=offscreen

scripts/check-installed.sh "$build" "$tmp/installed" || failed+=("installed package (scripts/check-installed.sh)")

# In its own process group, so that an interrupt reaches the trap at once and
# the trap can end ctest together with the test it runs.
run_ctest() {
  local status=0
  setsid ctest --test-dir "$1" --output-on-failure --no-tests=error -j2 "${@:2}" &
  ctest_pid=$!
  wait "$ctest_pid" || status=$?
  ctest_pid=''
  return "$status"
}
rc=0
run_ctest "$build" "$@" || rc=$?

# The whole suite once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer, against the same server. Leaks are checked at
# the exit of every test; tests/sanitizer/lsan.supp names the third-party
# libraries whose process-long caches are not ours to free. The build runs
# the test programs too (to list their tests), so the options come first.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
asan_build=${build}-asan
BUILD_DIR=$asan_build scripts/build.sh -DKIV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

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
