#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshots/*.png) from the real program
# in a real X server (Xvfb with the openbox window manager) against a private
# throwaway MariaDB server: the main window, the stock window with a dozen
# items (as listed, and sorted by description), and the Add dialog. The table
# comes from the program's own Create Table; the items are plain SQL
# inserts. Everything it starts ends with it.
# KIVSQL_PROGRAM=/path/to/program takes that program and skips the build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/mariadb.sh"
out=$root/docs/screenshots

"$root/scripts/deps.sh" screenshots
if [ -n "${KIVSQL_PROGRAM:-}" ]; then
  program=$KIVSQL_PROGRAM
else
  build=${BUILD_DIR:-build}
  [[ $build == /* ]] || build=$root/$build
  BUILD_DIR=$build "$root/scripts/build.sh" >/dev/null
  program=$build/app/kivsqltest
fi

tmp='' xvfb='' wm='' app=''
cleanup() {
  local pid
  for pid in "$app" "$wm" "$xvfb"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
  mariadb_temp_remove "$tmp"
}
mariadb_cleanup_trap cleanup
tmp=$(mariadb_temp_dir kivshots)
sock=$tmp/s.sock

mariadb_test_start "$tmp/data" "$sock"
pw=$(mariadb_password)
mariadb_app_db "$sock" kivtest kivsql "$pw"
# The program's settings files; the password file holds each byte b as (256 - b) mod 256.
mkdir "$tmp/run"
printf '%s' localhost >"$tmp/run/sql.server.dat"
printf '%s' kivsql >"$tmp/run/sql.user.dat"
printf '%s' kivtest >"$tmp/run/sql.database.dat"
(umask 077 && perl -e 'binmode STDOUT; print map { chr((256 - ord) % 256) } split //, $ARGV[0]' -- "$pw" \
  >"$tmp/run/sql.password.dat")

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; exit 1; }
DISPLAY=:$(cat "$tmp/display")
export DISPLAY
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm=$!
sleep 1

# KIVSQL_OPTION_FILE set but empty: no option file of the machine's (the
# server package's names its own socket) sends the program elsewhere.
(cd "$tmp/run" && exec env MYSQL_UNIX_PORT="$sock" KIVSQL_OPTION_FILE= QT_QPA_PLATFORM=xcb "$program") \
  >"$tmp/program.log" 2>&1 &
app=$!

# window NAME: the id of the program's visible window with that exact title.
window() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1; }
# click WINDOW ROW COLUMN: a click at that point of the window's client area.
click() { xdotool mousemove --window "$1" "$3" "$2" click 1; }
# keys WINDOW KEY...: real key presses (XTEST) into that window, made active.
keys() { xdotool windowactivate --sync "$1" key --delay 30 "${@:2}"; }
# typein WINDOW TEXT: typed into the focused field of that window.
typein() { xdotool windowactivate --sync "$1" type --delay 20 "$2"; }
# shot WINDOW NAME: the window with its frame, as a small PNG.
shot() {
  sleep 0.7 # let the progress window go and the last paint land
  import -window "$1" -frame "$tmp/$2.png"
  pngquant --force --quality 60-90 --speed 1 --strip --output "$out/$2.png" -- "$tmp/$2.png"
  echo "$out/$2.png: $(stat -c %s "$out/$2.png") bytes"
}
table_exists() {
  [ "$(mariadb_root "$sock" -N -e "SELECT COUNT(*) FROM information_schema.tables
    WHERE table_schema = 'kivtest' AND table_name = 'kivtest'")" = 1 ]
}
mkdir -p "$out"

main=$(window 'KIV SQL Test')
shot "$main" main-window

click "$main" $((120 + 14)) $((200 + 50)) # Create Table
# "No" is the question's default: Tab moves to "Sí", the space bar presses it.
keys "$(window Confirm)" Tab space
for _ in $(seq 100); do table_exists && break; sleep 0.1; done
table_exists || { echo "Create Table made no table" >&2; cat "$tmp/program.log" >&2; exit 1; }
sleep 0.5
xdotool key Return # the box "Done!" has the focus

mariadb_root "$sock" kivtest <<'SQL'
INSERT INTO kivtest (code, description, location, stock, price) VALUES
 (1001, 'Hex bolt M8x40, zinc plated', 'A-01-03', 250, 0.35),
 (1002, 'Hex nut M8, zinc plated', 'A-01-04', 900, 0.08),
 (1003, 'Flat washer M8', 'A-01-05', 1200, 0.04),
 (1004, 'Wood screw 4x40, box of 200', 'A-02-01', 36, 6.90),
 (1005, 'Wall plug 8 mm, box of 100', 'A-02-02', 48, 4.25),
 (1006, 'Cordless drill 18 V', 'B-01-01', 7, 89.00),
 (1007, 'HSS drill bit set, 19 pieces', 'B-01-02', 15, 24.50),
 (1008, 'Claw hammer 450 g', 'B-02-01', 22, 14.95),
 (1009, 'Tape measure 5 m', 'B-02-03', 40, 7.80),
 (1010, 'Masking tape 25 mm x 50 m', 'C-01-01', 120, 2.15),
 (1011, 'Cable ties 200 mm, 100 pcs', 'C-01-04', 75, 3.40),
 (1012, 'Work gloves, size 9', 'C-02-02', 60, 5.60);
SQL

click "$main" $((170 + 14)) $((200 + 50)) # Test Library
stock=$(window Stock)
shot "$stock" stock-window

# The list sorted by description, by a click on its header; the count above.
click "$stock" $((50 + 10)) $((20 + 60 + 110))
shot "$stock" stock-sorted

click "$stock" $((460 + 14)) $((20 + 50)) # Add
add=$(window 'Add Item')
sleep 0.5
# The code field has the next code; fill in the rest as a user would.
keys "$add" Tab
typein "$add" 'Spirit level 600 mm'
keys "$add" Tab
typein "$add" 'B-02-05'
keys "$add" Tab ctrl+a
typein "$add" '12'
keys "$add" Tab ctrl+a
typein "$add" '18.90'
shot "$add" add-dialog
