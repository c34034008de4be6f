#!/usr/bin/env bash
# Stops or starts again the throwaway server of scripts/test.sh, for tests that
# need the server to go away and come back (same data, same users).
# Usage: scripts/test-server-ctl.sh stop|start   (uses KIVTEST_DATADIR, KIVTEST_SOCKET)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/mariadb.sh"
: "${KIVTEST_DATADIR:?not set: run the tests with scripts/test.sh}"
: "${KIVTEST_SOCKET:?not set: run the tests with scripts/test.sh}"
case ${1:-} in
  stop) mariadb_stop "$KIVTEST_DATADIR" "$KIVTEST_SOCKET" ;;
  start)
    [ -d "$KIVTEST_DATADIR/mysql" ] || { echo "no test server data in $KIVTEST_DATADIR" >&2; exit 1; }
    if ! mariadb_ping "$KIVTEST_SOCKET"; then
      mariadb_test_start "$KIVTEST_DATADIR" "$KIVTEST_SOCKET"
    fi
    ;;
  *) echo "usage: $0 stop|start" >&2; exit 2 ;;
esac
