#!/usr/bin/env bash
# Measures odbc2vok's export speed and memory against the fetch limits and a
# user's alternative:
#   - odbc2vok, exporting the table to a Vok ISAM file;
#   - fetch_baseline, the row-by-row fetch limit: the ODBC calls of a
#     row-by-row fetch with nothing done to the rows;
#   - fetch_baseline --blocks, the block-fetch limit: blocks of 500 rows in
#     column-wise arrays, one fetch call each, nothing done to the rows (not
#     for statements with a memo, which the export fetches row by row);
#   - unixODBC's isql, exporting the same rows as delimited text.
# on SQLite tables of 100,000 and 1,000,000 rows (and on PostgreSQL, through
# a data source with UseDeclareFetch and one with the driver's defaults, at
# 1,000,000 and 10,000,000 rows, and MariaDB, when their servers can be
# started), with and without the memo
# column, several runs each, alternating; and on a SQLite table of 2,000 rows
# with a 1 MB binary and a 1 MB text column, against a fetch of the short
# columns that reads no long data. Prints rows per second (medians), the
# ratios of odbc2vok's wall time to each limit taken pair by pair, the
# voluntary context switches of odbc2vok's fetching thread per 1,000,000 rows
# (the times it waited: for its helper, the server, the disk; counted by
# run_measured) and those of the whole job as time -v counts them (with its
# helper's and its stop keeper's), and odbc2vok's peak resident memory. The
# SQLite databases lie in memory (/dev/shm) where there is one: a machine that
# pages out its cache would otherwise have the job wait for the disk.
#   bash bench/run.sh [RUNS]
# A narrow table of five short columns (id INT, name VARCHAR(20), qty
# SMALLINT, price DOUBLE, born DATE), 1,000,000 rows, is measured beside them
# on each server and on SQLite: the rows where the fetch itself is cheapest,
# so that whatever the job adds to it shows most.
# ODBC2VOK_BENCH_TABLES="bench_large vok_pg ..." measures only the tables of
# those data sources (bench_small, bench_large, bench_mixed, bench_huge,
# vok_pg, vok_pg_plain, vok_pg_plain10, vok_maria), or the narrow table on
# SQLite, PostgreSQL (psqlodbc's defaults) or MariaDB (bench_narrow,
# vok_pg_narrow, vok_maria_narrow).
# With ODBC2VOK_BENCH_PHASES=1, the driver manager of every run but isql's
# is timed at its calls (bench/call_clock.cpp), so that each costs all of
# them alike, and each table's row is followed by the medians of their
# phases: before the execute, the execute, the fetching and the driver's
# share of it, and after the last fetch.
# With ODBC2VOK_BENCH_SERVER_CPUS=N, the servers run on the machine's last N
# processors and everything else on the rest, as with a server on a machine
# of its own: on loopback the scheduler may put the job's helper on the
# processor that the server's session has just left, and the session's next
# fetch then runs on a cold one.
# With ODBC2VOK_BENCH_COMPARE=PROGRAM (another build of odbc2vok), each
# table's export is also run by PROGRAM, the two taking turns to go first in
# a round (this build in the odd ones), and the two files and their layout
# keys must be the same byte for byte (keys that PROGRAM does not write are
# named and left out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-9}
build=$root/build-bench

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DODBC2VOK_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target odbc2vok fetch_baseline run_measured call_clock >/dev/null

work=$(mktemp -d /tmp/odbc2vok-bench.XXXXXX)
source "$root/scripts/odbc-config.sh"
source "$root/scripts/servers.sh"
odbc_config "$work/odbc"
db=$work  # where the SQLite databases go: in memory, below, where it can
trap 'stop_servers 2>/dev/null; rm -rf "$work" "$db"' EXIT

# The table: some NULLs in every column, a memo of a few hundred characters.
# With a third argument of "mixed", every third name and memo starts with
# text that is not ASCII (Latin-1 letters, Cyrillic, a CJK character).
make_sqlite() {  # make_sqlite FILE ROWS [mixed]
  local name="'name ' || i" note="printf('%.*c', 200 + i % 200, 'n')"
  if [ "${3:-}" = mixed ]; then
    name="CASE WHEN i % 3 = 0 THEN 'Zürich Москва ' || i ELSE 'name ' || i END"
    note="CASE WHEN i % 3 = 0 THEN 'Ärger über 東京 ' ELSE '' END || printf('%.*c', 200 + i % 200, 'n')"
  fi
  sqlite3 "$1" <<SQL
CREATE TABLE bench (id INTEGER, name VARCHAR(20), qty SMALLINT, price DOUBLE, amount DECIMAL(10,2),
                    born DATE, stamp TIMESTAMP, note TEXT);
INSERT INTO bench
  WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < $2)
  SELECT i,
         CASE WHEN i % 17 = 0 THEN NULL ELSE $name END,
         CASE WHEN i % 13 = 0 THEN NULL ELSE i % 30000 END,
         CASE WHEN i % 11 = 0 THEN NULL ELSE i * 0.25 END,
         CASE WHEN i % 7 = 0 THEN NULL ELSE printf('%.2f', (i % 100000) / 100.0) END,
         CASE WHEN i % 19 = 0 THEN NULL ELSE date('2000-01-01', '+' || (i % 9000) || ' days') END,
         CASE WHEN i % 23 = 0 THEN NULL ELSE datetime('2020-01-01', '+' || i || ' seconds') END,
         CASE WHEN i % 29 = 0 THEN NULL ELSE $note END
  FROM r;
SQL
}

# The narrow table: five short columns, some NULLs in each but the first.
make_narrow_sqlite() {  # make_narrow_sqlite FILE ROWS
  sqlite3 "$1" <<SQL
CREATE TABLE narrow (id INT, name VARCHAR(20), qty SMALLINT, price DOUBLE, born DATE);
INSERT INTO narrow
  WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < $2)
  SELECT i,
         CASE WHEN i % 17 = 0 THEN NULL ELSE 'name ' || i END,
         CASE WHEN i % 13 = 0 THEN NULL ELSE i % 30000 END,
         CASE WHEN i % 11 = 0 THEN NULL ELSE i * 0.25 END,
         CASE WHEN i % 19 = 0 THEN NULL ELSE date('2000-01-01', '+' || (i % 9000) || ' days') END
  FROM r;
SQL
}

# The long-data table: each row a 1 MB binary and a 1 MB text value.
make_huge() {  # make_huge FILE ROWS
  sqlite3 "$1" <<SQL
CREATE TABLE huge (id INTEGER, name VARCHAR(20), doc BLOB, body TEXT);
INSERT INTO huge
  WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < $2)
  SELECT i, 'name ' || i, zeroblob(1048576), printf('%.*c', 1048576, 't') FROM r;
SQL
}

# wanted DSN: the data source's tables are measured.
wanted() { [ -z "${ODBC2VOK_BENCH_TABLES:-}" ] || [[ " $ODBC2VOK_BENCH_TABLES " == *" $1 "* ]]; }

if [ -d /dev/shm ] && [ -w /dev/shm ]; then db=$(mktemp -d /dev/shm/odbc2vok-bench.XXXXXX); fi
echo "creating the SQLite tables..." >&2
if wanted bench_small; then make_sqlite "$db/small.db" 100000; fi
if wanted bench_large; then make_sqlite "$db/large.db" 1000000; fi
if wanted bench_mixed; then make_sqlite "$db/mixed.db" 1000000 mixed; fi
if wanted bench_huge; then make_huge "$db/huge.db" 2000; fi
if wanted bench_narrow; then make_narrow_sqlite "$db/narrow.db" 1000000; fi
# StepAPI=1: the SQLite driver steps through the result instead of holding it.
odbc_dsn bench_small SQLite3 Database="$db/small.db" StepAPI=1
odbc_dsn bench_large SQLite3 Database="$db/large.db" StepAPI=1
odbc_dsn bench_mixed SQLite3 Database="$db/mixed.db" StepAPI=1
odbc_dsn bench_huge SQLite3 Database="$db/huge.db" StepAPI=1
odbc_dsn bench_narrow SQLite3 Database="$db/narrow.db" StepAPI=1

server_cpus=${ODBC2VOK_BENCH_SERVER_CPUS:-0}
if [ "$server_cpus" -gt 0 ]; then
  processors=$(nproc)
  if [ "$server_cpus" -ge "$processors" ]; then
    echo "ODBC2VOK_BENCH_SERVER_CPUS=$server_cpus leaves none of the $processors processors to the job" >&2
    exit 2
  fi
  server_set=$((processors - server_cpus))-$((processors - 1))
  taskset -cp "0-$((processors - server_cpus - 1))" $$ >/dev/null
fi
# pin_server PID: the server process, its threads and its children onto the
# servers' processors, where ODBC2VOK_BENCH_SERVER_CPUS asks for them.
pin_server() {
  [ "$server_cpus" -gt 0 ] || return 0
  local process
  for process in "$1" $(pgrep -P "$1"); do taskset -a -cp "$server_set" "$process" >/dev/null; done
}

# One timed run: prints "wall_seconds peak_kib cpu_seconds", timed as the
# exports are (time's %e cuts the wall time down to 10 ms, 4 % of a run of
# the small table).
timed() {
  "$build/run_measured" "$work/timed" "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2; echo "failed: $*" >&2; exit 1; }
  cut -d' ' -f1-3 "$work/timed"
}

# One run of odbc2vok (or another build): prints "wall_seconds peak_kib
# cpu_seconds switches job_switches": the voluntary context switches of its
# fetching thread alone, then of the whole job.
measured() {
  "$build/run_measured" "$work/measured" "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2; echo "failed: $*" >&2; exit 1; }
  cat "$work/measured"
}

# compare DSN USER PASSWORD SQL: the export by ODBC2VOK_BENCH_COMPARE's
# program must be the same file, with the same layout keys.
compare() {
  [ -n "${ODBC2VOK_BENCH_COMPARE:-}" ] || return 0
  local name
  for name in this other; do
    printf '[setup]\ndsn=%s\nuser=%s\npass=%s\nVokFile=%s/%s.vok\nSQL=%s\n' \
      "$1" "$2" "$3" "$work" "$name" "$4" > "$work/$name.ini"
  done
  "$build/odbc2vok" "$work/this.ini"
  "$ODBC2VOK_BENCH_COMPARE" "$work/other.ini"
  # Keys that only this build writes are named, and left out of the comparison.
  local other_keys added
  other_keys=$(sed -n '/^\[data\]/,$p' "$work/other.ini" | cut -d= -f1 | tr '\n' ' ')
  added=$(sed -n '/^\[data\]/,$p' "$work/this.ini" | cut -d= -f1 |
          while read -r key; do [[ " $other_keys " == *" $key "* ]] || printf '%s ' "$key"; done)
  if cmp -s "$work/this.vok" "$work/other.vok" &&
     diff <(sed -n '/^\[data\]/,$p' "$work/this.ini" |
            awk -F= -v keys=" $other_keys " 'index(keys, " " $1 " ")') \
          <(sed -n '/^\[data\]/,$p' "$work/other.ini") >/dev/null; then
    echo "  same file and keys as $ODBC2VOK_BENCH_COMPARE ($(stat -c %s "$work/this.vok") bytes${added:+; this build adds: $added}): $1, $4" >&2
  else
    echo "DIFFERENT from $ODBC2VOK_BENCH_COMPARE: $1, $4" >&2
    exit 1
  fi
  rm -f "$work/this.vok" "$work/other.vok"
}

# clock NAME COMMAND...: COMMAND, its phases appended to $work/NAME.clock
# where they are wanted. Every run whose time is set against another's
# loads the timing library then, both builds and the limits: it costs each
# fetch call a little, a million of them where the rows come one a call,
# and a run without it would seem that much faster. (isql, linked to the
# driver manager, runs without.)
clock() {
  if [ -n "${ODBC2VOK_BENCH_PHASES:-}" ]; then
    ODBC2VOK_DRIVER_MANAGER="$build/bench/libcall_clock.so" ODBC2VOK_CALL_CLOCK="$work/$1.clock" "${@:2}"
  else
    "${@:2}"
  fi
}

# The medians of the phases in $work/*.clock, then the files emptied.
print_phases() {
  [ -n "${ODBC2VOK_BENCH_PHASES:-}" ] || return 0
  python3 - "$work/job.clock" "$work/other.clock" "$work/block.clock" "$work/threaded.clock" "$work/row.clock" <<'PY'
import os, statistics, sys
parts = []
for path, name in zip(sys.argv[1:], ("odbc2vok", "compared", "block lim", "thr lim", "row lim")):
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        continue
    runs = [list(map(float, line.split())) for line in open(path) if line.strip()]
    m = [statistics.median(column) for column in zip(*runs)]
    parts.append("%s: before execute %.0f, execute %.0f, fetching %.0f (in fetch calls %.0f, its own %.0f), after %.0f"
                 % (name, m[0], m[1], m[2], m[3], m[2] - m[3], m[4]))
print("            phases, ms: " + " | ".join(parts), flush=True)
PY
  rm -f "$work/job.clock" "$work/other.clock" "$work/block.clock" "$work/threaded.clock" "$work/row.clock"
}

# measure KIND DSN ROWS USER PASSWORD [TABLE]: a table row each with and
# without the memo. TABLE "huge": the long-data table, against a fetch that
# reads no long data; "narrow": the narrow table, without a memo.
measure() {
  local kind=$1 dsn=$2 rows=$3 user=$4 pass=$5 table=${6:-bench} columns sql base_option=""
  local variants=("with memo" "no memo")
  [ "$table" = huge ] && variants=("long data")
  [ "$table" = narrow ] && variants=("narrow")
  for columns in "${variants[@]}"; do
    case $columns in
      "with memo") sql="select id, name, qty, price, amount, born, stamp, note from $table" ;;
      "no memo") sql="select id, name, qty, price, amount, born, stamp from $table" ;;
      narrow) sql="select id, name, qty, price, born from narrow" ;;
      *) sql="select id, name, doc, body from huge"; base_option=--no-long-data ;;
    esac
    printf '[setup]\ndsn=%s\nuser=%s\npass=%s\nVokFile=%s/out.vok\nSQL=%s\n' \
      "$dsn" "$user" "$pass" "$work" "$sql" > "$work/job.ini"
    compare "$dsn" "$user" "$pass" "$sql"
    local block_limit=1
    [ "$columns" = "no memo" ] || [ "$columns" = narrow ] || block_limit=""
    : > "$work/samples"
    : > "$work/other_samples"
    # The export of the build compared with this one: its own rows, the
    # limits' and isql's of the same round.
    export_other() {
      rm -f "$work/out.vok"
      read -r t_other m_other c_other v_other j_other < <(clock other measured "$ODBC2VOK_BENCH_COMPARE" "$work/job.ini")
    }
    local round other_first t_other m_other c_other v_other j_other
    for round in $(seq "$runs"); do
      # The two builds take turns to go first in a round: neither always
      # follows the same run, the removal of a large file or its writing.
      other_first=""
      if [ -n "${ODBC2VOK_BENCH_COMPARE:-}" ] && [ $((round % 2)) -eq 0 ]; then other_first=1; export_other; fi
      # Each run writes a new file: removing the last one is not its work.
      rm -f "$work/out.vok"
      read -r t_export m_export c_export v_export j_export < <(clock job measured "$build/odbc2vok" "$work/job.ini")
      read -r t_base _ c_base < <(clock row timed "$build/fetch_baseline" "$dsn" "$user" "$pass" "$sql" $base_option)
      t_block=0
      t_threaded=0
      if [ -n "$block_limit" ]; then
        read -r t_block _ _ < <(clock block timed "$build/fetch_baseline" "$dsn" "$user" "$pass" "$sql" --blocks)
        read -r t_threaded _ _ < <(clock threaded timed "$build/fetch_baseline" "$dsn" "$user" "$pass" "$sql" --blocks-threaded)
      fi
      if [ "$table" = huge ]; then
        t_isql=$t_base  # isql prints long values whole: not a comparison worth its time
      else
        read -r t_isql _ _ < <(timed sh -c "echo '$sql' | isql -b -d, -x0x2c '$dsn' '$user' '$pass' > '$work/out.csv'")
        rm -f "$work/out.csv"
      fi
      echo "$t_export $t_base $t_isql $m_export $c_export $c_base $t_block $v_export $j_export $t_threaded" >> "$work/samples"
      if [ -n "${ODBC2VOK_BENCH_COMPARE:-}" ]; then
        [ -n "$other_first" ] || export_other
        echo "$t_other $t_base $t_isql $m_other $c_other $c_base $t_block $v_other $j_other $t_threaded" >> "$work/other_samples"
      fi
    done
    for sample_file in samples other_samples; do
      [ -s "$work/$sample_file" ] || continue
      local label=$columns
      [ "$sample_file" = other_samples ] && label="$columns; $ODBC2VOK_BENCH_COMPARE"
      python3 - "$work/$sample_file" "$rows" "$kind" "$dsn" "$label" <<'PY'
import statistics, sys
samples = [list(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
rows = int(sys.argv[2])
med = lambda xs: statistics.median(xs)
e, b, i, m = (med([s[k] for s in samples]) for k in range(4))
ratio_b = med([s[0] / s[1] for s in samples])
ratio_i = med([s[0] / s[2] for s in samples])
ratio_c = med([s[4] / s[5] for s in samples])
# The spread of the pair ratios shows how much the machine disturbed the runs.
spread = lambda pairs: "%.2f-%.2f" % (min(pairs), max(pairs))
blocks = all(s[6] > 0 for s in samples)
block = "%12.0f" % (rows / med([s[6] for s in samples])) if blocks else "%12s" % "-"
ratio_block = ("%9.3f %11s" % (med([s[0] / s[6] for s in samples]), spread([s[0] / s[6] for s in samples]))
               if blocks else "%9s %11s" % ("-", ""))
# The block-fetch limit of a process with a waiting second thread, as a job
# with a time limit or on a server has its watchdog: what the C library's
# locks cost the driver then.
ratio_threaded = "%9.3f" % med([s[0] / s[9] for s in samples]) if blocks else "%9s" % "-"
switches = med([s[7] for s in samples]) * 1e6 / rows
job_switches = med([s[8] for s in samples]) * 1e6 / rows
print("%-11s %-9s %9d | %12.0f %12.0f %s %12.0f | %9.3f %11s %s %s %9.3f %9.3f | %9.0f %9.0f | %9.1f   (%s)" % (
    sys.argv[3], sys.argv[4].replace("bench_", ""), rows, rows / e, rows / b, block, rows / i, ratio_b,
    spread([s[0] / s[1] for s in samples]), ratio_block, ratio_threaded, ratio_i, ratio_c, switches, job_switches,
    m / 1024,
    sys.argv[5]),
    flush=True)
PY
    done
    print_phases
  done
}

printf "%-11s %-9s %9s | %12s %12s %12s %12s | %9s %11s %9s %11s %9s %9s %9s | %9s %9s | %9s\n" source table rows \
  "odbc2vok r/s" "row lim r/s" "block lim r/s" "isql r/s" "/row lim" "pair range" "/block lim" "pair range" \
  "/thr lim" "/isql" "cpu/base" "waits/1M" "job w/1M" "peak MiB"

# SQLite first, while no server runs beside it.
if wanted bench_small; then measure sqlite bench_small 100000 "" ""; fi
if wanted bench_large; then measure sqlite bench_large 1000000 "" ""; fi
if wanted bench_mixed; then measure sqlite bench_mixed 1000000 "" ""; fi
if wanted bench_huge; then measure sqlite bench_huge 2000 "" "" huge; fi
if wanted bench_narrow; then measure sqlite bench_narrow 1000000 "" "" narrow; fi

SERVER_DIR=$(mktemp -d /tmp/odbc2vok-servers.XXXXXX)
chmod 755 "$SERVER_DIR"
if ! { wanted vok_pg || wanted vok_pg_plain || wanted vok_pg_plain10 || wanted vok_pg_narrow; }; then
  :
elif start_postgres >/dev/null 2>&1; then
  pin_server "$(head -1 "$SERVER_DIR/pg/postmaster.pid")"
  echo "creating the PostgreSQL table..." >&2
  # UseDeclareFetch=1 (in the DSN): psqlodbc fetches through a cursor in
  # blocks instead of reading the whole result first. The table is vacuumed,
  # analysed and checkpointed before the runs, so that the server's own
  # after-work does not fall into them.
  cat <<'SQL' | isql -b vok_pg vok vokpass >/dev/null
CREATE TABLE bench (id INTEGER, name VARCHAR(20), qty SMALLINT, price DOUBLE PRECISION, amount DECIMAL(10,2), born DATE, stamp TIMESTAMP, note TEXT)
INSERT INTO bench SELECT i, CASE WHEN i % 17 = 0 THEN NULL ELSE 'name ' || i END, CASE WHEN i % 13 = 0 THEN NULL ELSE i % 30000 END, CASE WHEN i % 11 = 0 THEN NULL ELSE i * 0.25 END, CASE WHEN i % 7 = 0 THEN NULL ELSE (i % 100000) / 100.0 END, CASE WHEN i % 19 = 0 THEN NULL ELSE DATE '2000-01-01' + (i % 9000) END, CASE WHEN i % 23 = 0 THEN NULL ELSE TIMESTAMP '2020-01-01' + i * INTERVAL '1 second' END, CASE WHEN i % 29 = 0 THEN NULL ELSE repeat('n', 200 + i % 200) END FROM generate_series(1, 1000000) AS i
VACUUM ANALYZE bench
CHECKPOINT
SQL
  if wanted vok_pg; then measure postgresql vok_pg 1000000 vok vokpass; fi
  if wanted vok_pg_narrow; then
    echo "creating the narrow PostgreSQL table..." >&2
    cat <<'SQL' | isql -b vok_pg vok vokpass >/dev/null
CREATE TABLE narrow (id INTEGER, name VARCHAR(20), qty SMALLINT, price DOUBLE PRECISION, born DATE)
INSERT INTO narrow SELECT i, CASE WHEN i % 17 = 0 THEN NULL ELSE 'name ' || i END, CASE WHEN i % 13 = 0 THEN NULL ELSE i % 30000 END, CASE WHEN i % 11 = 0 THEN NULL ELSE i * 0.25 END, CASE WHEN i % 19 = 0 THEN NULL ELSE DATE '2000-01-01' + (i % 9000) END FROM generate_series(1, 1000000) AS i
VACUUM ANALYZE narrow
CHECKPOINT
SQL
    measure postgresql vok_pg_plain 1000000 vok vokpass narrow
  fi
  # psqlodbc's defaults (no UseDeclareFetch), as most data sources have them:
  # the job has the driver stream the result; its peak memory must not grow
  # with the rows. 10,000,000 rows take long, so they are timed three times.
  if wanted vok_pg_plain; then measure postgresql vok_pg_plain 1000000 vok vokpass; fi
  if wanted vok_pg_plain10; then
  echo "creating the 10,000,000-row PostgreSQL table..." >&2
  printf 'CREATE TABLE bench10 AS SELECT * FROM bench CROSS JOIN generate_series(1, 10) AS k\nVACUUM ANALYZE bench10\nCHECKPOINT\n' |
    isql -b vok_pg vok vokpass >/dev/null
  for columns in "note" ""; do
    printf '[setup]\ndsn=vok_pg_plain\nuser=vok\npass=vokpass\nVokFile=%s/out.vok\nSQL=select id, name, qty, price, amount, born, stamp%s from bench10\n' \
      "$work" "${columns:+, $columns}" > "$work/job.ini"
    peaks=""
    for _ in 1 2 3; do
      read -r t m _ < <(timed "$build/odbc2vok" "$work/job.ini")
      peaks="$peaks $(awk -v m="$m" -v t="$t" 'BEGIN { printf "%.1f MiB/%.1f s", m / 1024, t }')"
    done
    echo "postgresql  pg_plain   10000000 | peak memory and time of 3 runs:$peaks   (${columns:+with memo}${columns:-no memo})"
  done
  fi
else
  echo "PostgreSQL could not be started: its rows are left out" >&2
fi
stop_servers 2>/dev/null

SERVER_DIR=$(mktemp -d /tmp/odbc2vok-servers.XXXXXX)
chmod 755 "$SERVER_DIR"
if ! { wanted vok_maria || wanted vok_maria_narrow; }; then
  :
elif start_mariadb >/dev/null 2>&1; then
  pin_server "$(cat "$SERVER_DIR/maria/server.pid")"
  echo "creating the MariaDB table..." >&2
  cat <<'SQL' | isql -b vok_maria vok vokpass >/dev/null
CREATE TABLE bench (id INTEGER, name VARCHAR(20), qty SMALLINT, price DOUBLE, amount DECIMAL(10,2), born DATE, stamp DATETIME, note TEXT)
INSERT INTO bench SELECT seq, CASE WHEN seq % 17 = 0 THEN NULL ELSE CONCAT('name ', seq) END, CASE WHEN seq % 13 = 0 THEN NULL ELSE seq % 30000 END, CASE WHEN seq % 11 = 0 THEN NULL ELSE seq * 0.25 END, CASE WHEN seq % 7 = 0 THEN NULL ELSE (seq % 100000) / 100.0 END, CASE WHEN seq % 19 = 0 THEN NULL ELSE DATE '2000-01-01' + INTERVAL (seq % 9000) DAY END, CASE WHEN seq % 23 = 0 THEN NULL ELSE TIMESTAMP '2020-01-01 00:00:00' + INTERVAL seq SECOND END, CASE WHEN seq % 29 = 0 THEN NULL ELSE REPEAT('n', 200 + seq % 200) END FROM seq_1_to_1000000
SQL
  if wanted vok_maria; then measure mariadb vok_maria 1000000 vok vokpass; fi
  if wanted vok_maria_narrow; then
    echo "creating the narrow MariaDB table..." >&2
    cat <<'SQL' | isql -b vok_maria vok vokpass >/dev/null
CREATE TABLE narrow (id INTEGER, name VARCHAR(20), qty SMALLINT, price DOUBLE, born DATE)
INSERT INTO narrow SELECT seq, CASE WHEN seq % 17 = 0 THEN NULL ELSE CONCAT('name ', seq) END, CASE WHEN seq % 13 = 0 THEN NULL ELSE seq % 30000 END, CASE WHEN seq % 11 = 0 THEN NULL ELSE seq * 0.25 END, CASE WHEN seq % 19 = 0 THEN NULL ELSE DATE '2000-01-01' + INTERVAL (seq % 9000) DAY END FROM seq_1_to_1000000
SQL
    measure mariadb vok_maria 1000000 vok vokpass narrow
  fi
else
  echo "MariaDB could not be started: its rows are left out" >&2
fi
