#!/usr/bin/env bash
# The demo: a small SQLite database exported by odbc2vok, as a calling program
# would run it, and the records read back with vokcat.
#   bash demo/run.sh
# With ODBC2VOK_PROGRAMS=DIR (for example /usr/bin once the package is
# installed) the programs in DIR run it, and nothing is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ODBC2VOK_PROGRAMS:-$root/build}

work=$(mktemp -d /tmp/odbc2vok-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT

# One line a step, so that the quiet minute of the build reads as one.
echo "== installing the packages the demo needs, where missing..."
if [ -n "${ODBC2VOK_PROGRAMS:-}" ]; then
  bash "$root/scripts/install-deps.sh" demo-run
else
  bash "$root/scripts/install-deps.sh" demo
  echo "== building odbc2vok and vokcat in $build (about a minute the first time)..."
  # The programs alone: the tests and their libraries are not needed here.
  if ! { cmake -S "$root" -B "$build" -DODBC2VOK_WERROR=ON -DODBC2VOK_TESTS=OFF &&
         cmake --build "$build" -j"$(nproc)" --target odbc2vok vokcat; } >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    echo "the build failed; the end of its output is above" >&2
    exit 1
  fi
fi

echo "== creating the SQLite database $work/shop.db..."
source "$root/scripts/odbc-config.sh"
odbc_config "$work/odbc"
# StepAPI=1 lets the SQLite driver hand out rows as it reads them instead of
# holding the whole result in memory.
odbc_dsn demo SQLite3 Database="$work/shop.db" StepAPI=1

sqlite3 "$work/shop.db" <<'SQL'
CREATE TABLE orders (
  customer VARCHAR(12), item VARCHAR(10), qty SMALLINT, order_no INTEGER,
  price DOUBLE, discount DECIMAL(6,2), ordered DATE, note BLOB);
INSERT INTO orders VALUES
  ('Abbott',   'Widget',  3, 1001,   19.99,  1.50, '2026-01-05', NULL),
  ('Baker',    'Gadget',  1, 1002,  249.00,  NULL, '2026-01-07', x'00'),
  ('Carter',   'Sprocket',12, 1003,    4.25,  0.00, '2026-02-11', NULL),
  ('Dalton',   'Widget',  7, 1004,   19.99,  2.75, NULL,         NULL),
  ('Ellis',    NULL,      2, 1005, 1099.50, 10.00, '2026-03-01', NULL),
  ('Fischer',  'Gizmo',  -1, 1006,   -5.00,  NULL, '2026-03-02', NULL),
  ('Garcia',   'Gadget',  4, 1007,  249.00, 12.50, '2026-03-15', NULL),
  ('Hughes',   'Sprocket',100,1008,    4.25,  0.25, '2026-04-01', NULL),
  ('Iverson',  'Widget',  NULL,1009,  19.99,  NULL, '2026-04-20', NULL),
  ('Jensen',   'Gizmo',   9, 1010,   75.10,  5.00, '2026-05-05', NULL),
  ('Kowalski', 'Widget',  2, 1011,   19.99,  0.00, '2026-06-30', NULL),
  ('Lopez',    'Gadget',  5, 1012,  249.00, 25.00, '2026-07-17', NULL);
SQL

cat > "$work/job.ini" <<INI
[setup]
dsn=demo
VokFile=$work/orders.vok
SQL=SELECT * FROM orders ORDER BY order_no
INI

echo "== the setup file, as a calling program writes it:"
cat "$work/job.ini"
echo
echo "== running odbc2vok $work/job.ini..."
status=0
"$build/odbc2vok" "$work/job.ini" || status=$?
echo "exit status: $status"
echo
echo "== the [data] keys it wrote back:"
sed -n '/^\[data\]/,$p' "$work/job.ini"
echo
if [ "$status" -eq 0 ]; then
  echo "== $(stat -c %s "$work/orders.vok") bytes in orders.vok, decoded by vokcat through the descriptors"
  "$build/vokcat" --setup "$work/job.ini" "$work/orders.vok"
fi
exit "$status"
