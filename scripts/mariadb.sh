# shellcheck shell=bash
# Shell functions for private MariaDB servers; sourced by the other scripts.
# A server belongs to one data dir and listens on one unix socket; the test
# command's TCP servers and cluster nodes listen on 127.0.0.1 besides.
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
# Later options override the defaults. The server runs as the caller, or as
# MARIADB_RUN_AS when that names another user (the caller being root). It
# has MARIADB_WAIT seconds (default 60) to answer.
mariadb_start() {
  local datadir=$1 sock=$2
  shift 2
  if mariadb_ping "$sock"; then
    echo "a server already answers on $sock; not starting another" >&2
    return 1
  fi
  _mariadb_init "$datadir" && _mariadb_run "$datadir" "$sock" "$@"
}

_mariadb_init() {
  local datadir=$1
  mkdir -p "$datadir"
  _mariadb_tmpdir "$datadir"
  [ ! -d "$datadir/mysql" ] || return 0
  if ! mariadb-install-db --no-defaults --datadir="$datadir" --user="${MARIADB_RUN_AS:-$(id -un)}" \
    --auth-root-authentication-method=normal --skip-test-db --tmpdir="${datadir%/}.tmp" \
    >"$datadir/install-db.log" 2>&1; then
    cat "$datadir/install-db.log" >&2
    return 1
  fi
}

# _mariadb_tmpdir DATADIR: makes DATADIR.tmp, the server's own directory for
# temporary files. Servers that share /tmp clash there: the bootstraps of
# servers initialised side by side name their temporary tables alike.
_mariadb_tmpdir() {
  local tmpdir=${1%/}.tmp
  mkdir -p "$tmpdir"
  chmod 700 "$tmpdir"
  if [ -n "${MARIADB_RUN_AS:-}" ] && [ "$(id -u)" -eq 0 ]; then chown "$MARIADB_RUN_AS" "$tmpdir"; fi
}

# _mariadb_run DATADIR SOCKET [mariadbd options...]: mariadb_start without
# the initialisation.
_mariadb_run() {
  local datadir=$1 sock=$2 me pid i
  shift 2
  me=${MARIADB_RUN_AS:-$(id -un)}
  local opts=(--no-defaults)
  if [ "$(id -u)" -eq 0 ]; then opts+=(--user="$me"); fi
  _mariadb_tmpdir "$datadir"
  opts+=(--datadir="$datadir" --socket="$sock" --skip-networking --tmpdir="${datadir%/}.tmp"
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
  for ((i = 0; i < ${MARIADB_WAIT:-60} * 2; i++)); do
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

# mariadb_cleanup_trap FUNCTION: runs FUNCTION when the script ends, however
# it ends: at its exit, and when a hang-up, an interrupt or a termination ends
# it first (with the shell's codes for them, 129, 130 and 143).
mariadb_cleanup_trap() {
  # shellcheck disable=SC2064 # the function's name, fixed here on purpose
  trap "$1" EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# mariadb_temp_remove DIR: stops the throwaway server of DIR (data in
# DIR/data, socket DIR/s.sock), if it runs, and removes DIR; nothing for "".
mariadb_temp_remove() {
  [ -n "$1" ] || return 0
  mariadb_stop "$1/data" "$1/s.sock" || true
  rm -rf "$1"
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
mariadb_app_db() { _mariadb_app_db localhost "$@"; }

# mariadb_app_db_tcp SOCKET DATABASE USER PASSWORD [GRANT...]: the same, with
# the user on 127.0.0.1 too, for a server that listens there (it skips name
# resolution, so a client of 127.0.0.1 is that host, never localhost).
mariadb_app_db_tcp() { _mariadb_app_db 'localhost 127.0.0.1' "$@"; }

_mariadb_app_db() {
  local hosts=$1 sock=$2 db=$3 user=$4 pw=$5 host sql
  shift 5
  sql="CREATE DATABASE IF NOT EXISTS $db CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;"
  for host in $hosts; do
    sql+="
CREATE OR REPLACE USER '$user'@'$host' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON $db.* TO '$user'@'$host';"
    [ $# -eq 0 ] || sql+="
GRANT $(IFS=,; echo "$*") ON *.* TO '$user'@'$host';"
  done
  mariadb_root "$sock" <<<"$sql"
}

# Ports handed out by mariadb_free_port in this shell and its subshells: a
# server that has not bound its port yet does not show as using it.
_mariadb_ports_given=' '

# mariadb_free_port VAR: sets VAR to a TCP port that no socket of this
# machine uses and that this shell has not handed out before. The port lies
# outside the kernel's range for the local end of outgoing connections, so
# that no client takes it before the server binds it.
mariadb_free_port() {
  local _used=' ' _low _high _file _addr _port _try
  read -r _low _high </proc/sys/net/ipv4/ip_local_port_range
  for _file in /proc/net/tcp /proc/net/tcp6; do
    [ -r "$_file" ] || continue
    while read -r _ _addr _; do
      [[ $_addr != *:* ]] || _used+="$((16#${_addr##*:})) "
    done <"$_file"
  done
  for ((_try = 0; _try < 1000; _try++)); do
    if [ "$_low" -gt 11000 ]; then
      _port=$((10000 + RANDOM % (_low - 10000)))
    else
      _port=$((_high + 1 + RANDOM % (65535 - _high)))
    fi
    if [[ $_used$_mariadb_ports_given != *" $_port "* ]]; then
      _mariadb_ports_given+="$_port "
      printf -v "$1" %s "$_port"
      return 0
    fi
  done
  echo "no free TCP port found" >&2
  return 1
}

# mariadb_tcp_start DATADIR SOCKET PORT [mariadbd options...]: a throwaway
# server like the test server that also listens on 127.0.0.1:PORT (nowhere
# else). Its root user has the unix socket only: the accounts that the
# initialisation makes for root over TCP are dropped.
mariadb_tcp_start() {
  local datadir=$1 sock=$2 port=$3
  shift 3
  mariadb_start "$datadir" "$sock" --innodb-buffer-pool-size=128M --innodb-log-file-size=48M \
    --skip-networking=0 --bind-address=127.0.0.1 --port="$port" --skip-name-resolve "$@" &&
    _mariadb_root_local_only "$sock"
}

_mariadb_root_local_only() {
  local sock=$1 accounts
  accounts=$(mariadb_root "$sock" -N -e "SELECT GROUP_CONCAT(QUOTE(User), '@', QUOTE(Host))
    FROM mysql.user WHERE User = 'root' AND Host <> 'localhost'") || return 1
  [ "$accounts" = NULL ] || mariadb_root "$sock" -e "DROP USER $accounts"
}

# A Galera cluster of three nodes on 127.0.0.1, for trying a program's
# failover on one machine:
#   . scripts/mariadb.sh
#   dir=$(mariadb_temp_dir kivcluster); chmod 711 "$dir"
#   mariadb_cluster_start "$dir"      # prints the nodes' SQL ports
#   mariadb_app_db_tcp "$dir/n1/s.sock" kivtest kivsql "$pw"   # replicated
#   mariadb_cluster_stop "$dir"; rm -rf "$dir"
# Node N lives in DIR/nN: data/ (with its log mariadbd.err and its pid file
# mariadbd.pid), root socket s.sock, and the node's mariadbd options in
# options (one a line), from which mariadb_cluster_rejoin starts it again.
# DIR/ports holds the SQL ports as P1,P2,P3. The gcomm, IST and state
# transfer ports are free ports too. Run as root, the nodes run as user
# mysql: the rsync state transfer that gives a node the data of another is
# a daemon that, started as root, would write as nobody.
MARIADB_GALERA=${MARIADB_GALERA:-/usr/lib/galera/libgalera_smm.so}

# mariadb_cluster_start DIR: makes the nodes in DIR (which must hold no
# cluster yet), starts node 1 as a new cluster, then nodes 2 and 3, which
# join it, and waits until all three are synced.
mariadb_cluster_start() {
  local dir=$1 n sql gcomm ist sst peers='' run_as='' pid rc=0
  local -a sqls=() gcomms=() ists=() ssts=() pids=()
  if [ -e "$dir/ports" ]; then
    echo "$dir holds a cluster already" >&2
    return 1
  fi
  [ -r "$MARIADB_GALERA" ] || { echo "no Galera library at $MARIADB_GALERA" >&2; return 1; }
  [ "$(id -u)" -ne 0 ] || run_as=mysql
  for n in 1 2 3; do
    mariadb_free_port sql && mariadb_free_port gcomm && mariadb_free_port ist && mariadb_free_port sst || return 1
    sqls+=("$sql") gcomms+=("$gcomm") ists+=("$ist") ssts+=("$sst")
    peers+="${peers:+,}127.0.0.1:$gcomm"
  done
  for n in 1 2 3; do
    mkdir -p "$dir/n$n/data"
    printf '%s\n' --innodb-buffer-pool-size=128M --innodb-log-file-size=48M \
      --skip-networking=0 --bind-address=127.0.0.1 --port="${sqls[n - 1]}" --skip-name-resolve \
      --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
      --wsrep-on=ON --wsrep-provider="$MARIADB_GALERA" --wsrep-cluster-name=kivtest \
      --wsrep-cluster-address="gcomm://$peers" --wsrep-node-name="node$n" \
      --wsrep-node-address=127.0.0.1 --wsrep-node-incoming-address="127.0.0.1:${sqls[n - 1]}" \
      --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:${gcomms[n - 1]};ist.recv_addr=127.0.0.1:${ists[n - 1]};gcache.size=32M" \
      --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:${ssts[n - 1]}" \
      >"$dir/n$n/options"
  done
  if [ -n "$run_as" ]; then
    chown -R "$run_as": "$dir"
    if ! runuser -u "$run_as" -- test -w "$dir/n1"; then
      echo "user $run_as cannot reach $dir: its parents must be searchable by others" >&2
      return 1
    fi
  fi
  printf '%s,%s,%s\n' "${sqls[@]}" >"$dir/ports"
  MARIADB_RUN_AS=$run_as _mariadb_cluster_node "$dir" 1 --wsrep-new-cluster || return 1
  for n in 2 3; do
    MARIADB_RUN_AS=$run_as _mariadb_cluster_node "$dir" "$n" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || rc=1; done
  [ "$rc" -eq 0 ] && mariadb_cluster_wait "$dir" 1 2 3 || return 1
  _mariadb_root_local_only "$dir/n1/s.sock" || return 1
  echo "cluster in $dir: SQL ports $(<"$dir/ports") on 127.0.0.1"
}

# _mariadb_cluster_node DIR N [mariadbd options...]: starts node N with the
# options of DIR/nN/options. Only node 1 is initialised: a node without
# data, or one that was killed, gets the data of another when it joins (a
# state transfer, which may wait for that of another joining node) and
# answers after that.
_mariadb_cluster_node() {
  local dir=$1 n=$2 opts
  shift 2
  mapfile -t opts <"$dir/n$n/options"
  if [ "$n" -eq 1 ]; then
    MARIADB_WAIT=180 mariadb_start "$dir/n$n/data" "$dir/n$n/s.sock" "${opts[@]}" "$@"
  else
    MARIADB_WAIT=180 _mariadb_run "$dir/n$n/data" "$dir/n$n/s.sock" "${opts[@]}" "$@"
  fi
}

# mariadb_cluster_wait DIR N...: waits until each node N of DIR is synced in
# a cluster of all the nodes named. Fails with the nodes' logs when a node
# ends, or after 60 s.
mariadb_cluster_wait() {
  local dir=$1 n i state ok
  shift
  for ((i = 0; i < 120; i++)); do
    ok=true
    for n in "$@"; do
      _mariadb_alive "$(cat "$dir/n$n/data/mariadbd.pid" 2>/dev/null)" || break 2
      state=$(mariadb_root "$dir/n$n/s.sock" -N -e "SELECT GROUP_CONCAT(VARIABLE_VALUE ORDER BY VARIABLE_NAME)
        FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME IN
        ('wsrep_cluster_size', 'wsrep_local_state_comment', 'wsrep_ready')" 2>/dev/null) || state=''
      [ "$state" = "$#,Synced,ON" ] || ok=false
    done
    $ok && return 0
    sleep 0.5
  done
  echo "the cluster in $dir did not come together (nodes $*); the nodes' logs:" >&2
  for n in 1 2 3; do
    echo "--- node $n: $dir/n$n/data/mariadbd.err" >&2
    tail -n 80 "$dir/n$n/data/mariadbd.err" >&2 2>/dev/null || true
  done
  return 1
}

# mariadb_cluster_rejoin DIR N: starts node N again (after it was stopped or
# killed) and waits until the three nodes are synced. The node takes the
# cluster's data from another node.
mariadb_cluster_rejoin() {
  local dir=$1 n=$2 run_as=''
  [ "$(id -u)" -ne 0 ] || run_as=mysql
  MARIADB_RUN_AS=$run_as _mariadb_cluster_node "$dir" "$n" && mariadb_cluster_wait "$dir" 1 2 3
}

# mariadb_cluster_stop DIR: shuts down the nodes of DIR that run.
mariadb_cluster_stop() {
  local dir=$1 n pids=()
  for n in 1 2 3; do
    [ -d "$dir/n$n/data" ] || continue
    mariadb_stop "$dir/n$n/data" "$dir/n$n/s.sock" &
    pids+=($!)
  done
  for n in "${pids[@]}"; do wait "$n" || true; done
}
