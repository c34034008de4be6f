# shellcheck shell=bash
# Shell functions for private MariaDB servers; sourced by the other scripts.
# A server belongs to one data dir and listens on one unix socket, never TCP.
# Only servers started with mariadb_start are ever stopped.

PATH=$PATH:/usr/sbin:/sbin

# mariadb_ping SOCKET: true when a server answers on SOCKET.
mariadb_ping() {
  mariadb-admin --no-defaults --socket="$1" --connect-timeout=2 -uroot ping \
    >/dev/null 2>&1
}

# mariadb_root SOCKET [mariadb args...]: the client as the server's root user.
mariadb_root() {
  local sock=$1
  shift
  mariadb --no-defaults --socket="$sock" -uroot "$@"
}

# mariadb_password: prints a random alphanumeric password of 20 characters.
mariadb_password() {
  local pw
  pw=$(head -c 1024 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9' | head -c 20)
  [ ${#pw} -eq 20 ] || { echo "could not make a password" >&2; return 1; }
  printf '%s' "$pw"
}

_mariadb_alive() {
  [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"
}

# mariadb_start DATADIR SOCKET [mariadbd options...]
# Initialises DATADIR when it holds no database yet (root@localhost without
# password), starts mariadbd in the background and waits until it answers.
# Later options override the defaults.
mariadb_start() {
  local datadir=$1 sock=$2 me pid i
  shift 2
  me=$(id -un)
  if mariadb_ping "$sock"; then
    echo "a server already answers on $sock; not starting another" >&2
    return 1
  fi
  mkdir -p "$datadir"
  if [ ! -d "$datadir/mysql" ]; then
    if ! mariadb-install-db --no-defaults --datadir="$datadir" --user="$me" \
      --auth-root-authentication-method=normal --skip-test-db \
      >"$datadir/install-db.log" 2>&1; then
      cat "$datadir/install-db.log" >&2
      return 1
    fi
  fi
  local opts=(--no-defaults)
  if [ "$(id -u)" -eq 0 ]; then opts+=(--user="$me"); fi
  opts+=(--datadir="$datadir" --socket="$sock" --skip-networking
    --pid-file="$datadir/mariadbd.pid" --log-error="$datadir/mariadbd.err"
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci
    --max-length-for-sort-data=2048 --sort-buffer-size=8M
    --innodb-buffer-pool-size=512M --innodb-log-file-size=128M
    --innodb-flush-log-at-trx-commit=2 --skip-log-bin "$@")
  # Own session (no Ctrl-C from the terminal), no inherited descriptors
  # (a caller reading our output through a pipe must not wait for the server).
  (
    for fd in "/proc/$BASHPID/fd"/*; do
      fd=${fd##*/}
      if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
    done
    exec setsid mariadbd "${opts[@]}" </dev/null >>"$datadir/mariadbd.out" 2>&1
  ) &
  pid=$!
  for ((i = 0; i < 120; i++)); do
    if mariadb_ping "$sock"; then return 0; fi
    _mariadb_alive "$pid" || break
    sleep 0.5
  done
  echo "mariadbd did not come up on $sock; its log:" >&2
  cat "$datadir/mariadbd.err" "$datadir/mariadbd.out" >&2 2>/dev/null || true
  kill -KILL "$pid" 2>/dev/null || true
  return 1
}

# mariadb_stop DATADIR SOCKET: shuts down the server of DATADIR, if it runs.
mariadb_stop() {
  local datadir=$1 sock=$2 pid i
  pid=$(cat "$datadir/mariadbd.pid" 2>/dev/null) || return 0
  _mariadb_alive "$pid" && grep -qx mariadbd "/proc/$pid/comm" 2>/dev/null || return 0
  mariadb-admin --no-defaults --socket="$sock" --connect-timeout=5 \
    --shutdown-timeout=60 -uroot shutdown >/dev/null 2>&1 ||
    kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 120; i++)); do
    _mariadb_alive "$pid" || return 0
    sleep 0.5
  done
  echo "mariadbd $pid did not shut down; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
}

# The throwaway test server: same settings, smaller memory and redo log.
mariadb_test_start() {
  mariadb_start "$1" "$2" --innodb-buffer-pool-size=256M --innodb-log-file-size=64M
}

# mariadb_temp_dir NAME: makes and prints a fresh directory for a throwaway
# server, short enough for its socket path (a unix socket path must stay
# under ~107 bytes).
mariadb_temp_dir() {
  local base=${TMPDIR:-/tmp}
  [ ${#base} -le 60 ] || base=/tmp
  mktemp -d "$base/$1.XXXXXX"
}

# mariadb_app_db SOCKET DATABASE USER PASSWORD [GRANT...]: makes sure of a
# utf8mb4 database and of a user on localhost with PASSWORD and every right
# on it, plus the global rights named (e.g. PROCESS). A database already
# there is kept with its tables; the user is made anew.
mariadb_app_db() {
  local sock=$1 db=$2 user=$3 pw=$4 grants=''
  shift 4
  [ $# -eq 0 ] || grants="GRANT $(IFS=,; echo "$*") ON *.* TO '$user'@'localhost';"
  mariadb_root "$sock" <<SQL
CREATE DATABASE IF NOT EXISTS $db CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE OR REPLACE USER '$user'@'localhost' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON $db.* TO '$user'@'localhost';
$grants
SQL
}
