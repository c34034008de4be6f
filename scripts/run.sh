#!/usr/bin/env bash
# Builds the program (its own target only) and starts it in the caller's
# current directory, where the program keeps its settings files
# (sql.server.dat, sql.user.dat, sql.database.dat, sql.password.dat).
#
# Without settings files, it sets up a private MariaDB server for this user
# (data under ${XDG_DATA_HOME:-~/.local/share}/kivsqltest, unix socket only),
# with database kivtest and user kivsql, writes the settings files for it, and
# starts and stops that server around the program. Settings files for any other
# server are used as they are; such a server is never touched.
#
# Developer override: KIVSQL_PROGRAM=/path/to/program runs that program instead
# of the built one, and skips the build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/mariadb.sh"

"$root/scripts/deps.sh" run
if [ -n "${KIVSQL_PROGRAM:-}" ]; then
  program=$KIVSQL_PROGRAM
else
  build=${BUILD_DIR:-build}
  [[ $build == /* ]] || build=$root/$build
  # The program alone: the tests and benchmarks are scripts/test.sh's.
  if [ ! -x "$build/app/kivsqltest" ]; then
    echo "Building KIV SQL Test (the first build takes about $((4 * 2 / $(nproc) + 1)) minutes on $(nproc) cores; later ones only rebuild what changed)..." >&2
  else
    echo "Building KIV SQL Test (what changed since the last build)..." >&2
  fi
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kivsqltest -j"$(nproc)"
  program=$build/app/kivsqltest
fi

base=${XDG_DATA_HOME:-$HOME/.local/share}/kivsqltest
datadir=$base/mariadb
account=$base/account.dat
rundir=${XDG_RUNTIME_DIR:-}
if [ -z "$rundir" ] || [ ! -d "$rundir" ] || [ ! -w "$rundir" ]; then rundir=$base; fi
sock=$rundir/kivsqltest.sock

# The password files hold each byte b as (256 - b) mod 256; the same map undoes it.
flip() { perl -e 'binmode STDOUT; print map { chr((256 - ord) % 256) } split //, $ARGV[0]' -- "$1"; }
unflip_file() { perl -e 'binmode STDOUT; local $/; open my $f, "<:raw", $ARGV[0] or die "$ARGV[0]: $!\n"; print map { chr((256 - ord) % 256) } split //, <$f>' -- "$1"; }
holds() { [ "$(cat -- "$1" 2>/dev/null; printf .)" = "$2." ]; }

have_settings=false
for f in sql.server.dat sql.user.dat sql.database.dat sql.password.dat; do
  if [ -e "$f" ]; then have_settings=true; fi
done
if $have_settings; then
  # Only settings files that point at the private server bring it up.
  if ! { [ -d "$datadir/mysql" ] && holds sql.server.dat localhost &&
    holds sql.user.dat kivsql && [ "${MYSQL_UNIX_PORT:-$sock}" = "$sock" ]; }; then
    exec "$program" "$@"
  fi
fi

[ ${#sock} -le 100 ] || { echo "socket path too long: $sock (set XDG_RUNTIME_DIR)" >&2; exit 1; }
mkdir -p "$base"
chmod 700 "$base"

started=false
cleanup() {
  if $started; then mariadb_stop "$datadir" "$sock" || true; fi
}
mariadb_cleanup_trap cleanup

exec 9>"$base/lock"
flock 9 # one start at a time
new=true
if [ -d "$datadir/mysql" ]; then new=false; fi
if mariadb_ping "$sock"; then
  # Another run of the program already has it up: leave it to that run.
  if $new; then echo "an unknown server answers on $sock" >&2; exit 1; fi
else
  started=true
  mariadb_start "$datadir" "$sock"
fi

if ! $have_settings; then
  if $new || [ ! -s "$account" ]; then
    pw=$(mariadb_password)
    mariadb_app_db "$sock" kivtest kivsql "$pw"
    (umask 077 && flip "$pw" >"$account.new")
    mv -f "$account.new" "$account"
  else
    pw=$(unflip_file "$account")
  fi
  printf '%s' localhost >sql.server.dat
  printf '%s' kivsql >sql.user.dat
  printf '%s' kivtest >sql.database.dat
  (umask 077 && flip "$pw" >sql.password.dat)
fi
exec 9>&-

# The private server is reached through its own socket: an option file's
# socket (Debian's /etc/mysql/my.cnf names the system server's) must not win.
export MYSQL_UNIX_PORT=$sock KIVSQL_OPTION_FILE=
rc=0
"$program" "$@" || rc=$?
exit "$rc"
