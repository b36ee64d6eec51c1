#!/usr/bin/env bash
# Runs the same jobs through this build and another build of odbc2vok against
# the fake driver manager, and compares the ODBC calls each makes (the fake's
# call log), the file and the exit status, job by job: a change that must not
# change what a driver sees shows it here.
#   bash scripts/compare-calls.sh OTHER_PROGRAM [BUILD_DIR]
# BUILD_DIR (default build) holds this build's odbc2vok and the fake
# (configured with -DODBC2VOK_TESTS=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
other=$1
build=${2:-$root/build}
fake=$build/tests/libfake_odbc.so
[ -e "$fake" ] || { echo "no fake driver manager in $build (configure with -DODBC2VOK_TESTS=ON)" >&2; exit 2; }
work=$(mktemp -d /tmp/odbc2vok-calls.XXXXXX)
trap 'rm -rf "$work"' EXIT
different=0

# compare NAME SQL SCRIPT
compare() {
  local name=$1 sql=$2 script=$3 program status
  printf '%s' "$script" > "$work/script.txt"
  for program in this other; do
    local binary=$build/odbc2vok
    [ $program = other ] && binary=$other
    printf '[setup]\ndsn=demo\nuser=u\npass=p\nVokFile=%s/%s.vok\nSQL=%s\n' "$work" "$program" "$sql" > "$work/$program.ini"
    rm -f "$work/$program.log" "$work/$program.vok"
    status=0
    # One processor: an older build's helper process would interleave its calls.
    WINDIR=$work ODBC2VOK_DRIVER_MANAGER=$fake FAKE_ODBC_SCRIPT=$work/script.txt FAKE_ODBC_LOG=$work/$program.log \
      taskset -c 0 "$binary" "$work/$program.ini" || status=$?
    echo "$status" > "$work/$program.status"
    touch "$work/$program.vok"
  done
  if cmp -s "$work/this.log" "$work/other.log" && cmp -s "$work/this.vok" "$work/other.vok" &&
     cmp -s "$work/this.status" "$work/other.status"; then
    echo "same: $(wc -l < "$work/this.log") calls, file and status: $name"
  else
    echo "DIFFERENT: $name"
    diff "$work/other.log" "$work/this.log" | head -10 || true
    different=1
  fi
}

driver='info 17 FakeDB
info 77 03.52
info 168 =0
info 150 =0
info 167 =0
'
compare "a select fetched in blocks" "select * from t" "${driver}column n 4 0
column s 12 10
column d 93 0
column p 8 0
column c 3 12
rows 1234 #|s#|2020-01-01 10:00:00|1.5|12.50
"
compare "a select with a memo, row by row" "select * from t" "${driver}column n 4 0
column m -1 0
rows 50 #|memo #
"
compare "an ODBC 2 driver" "select * from t" "info 77 02.50
column n 4 0
column s 1 5
column d 91 0
rows 30 #|ab|2020-01-01
"
compare "a scrollable cursor" "with w as (select 1) select * from w" "info 167 =57927
info 77 03.52
column n 4 0
rows 45 #
"
compare "an empty result" "select * from t" "${driver}column n 4 0
"
compare "a parameter without a value" "select * from t where n = :n" "${driver}column n 4 0
rows 3 #
"
compare "a fetch failing in the third block" "select * from t" "${driver}column n 4 0
rows 3000 #
rc SQLFetchScroll#3 -1
diag SQLFetchScroll#3 08S01 link lost
"
compare "a refused first fetch" "select * from t" "${driver}column n 4 0
rows 30 #
rc SQLFetchScroll#1 -1
diag SQLFetchScroll#1 24000 Invalid cursor state
"
compare "a first fetch refused without a record" "select * from t" "${driver}column n 4 0
rows 30 #
rc SQLFetchScroll#1 -1
"
compare "a refused first row-by-row fetch" "select * from t" "${driver}column n 4 0
column m -1 0
rows 30 #|m
rc SQLFetchScroll#1 -1
diag SQLFetchScroll#1 24000 Invalid cursor state
"
compare "a refused prepare" "select * from t" "${driver}column n 4 0
rc SQLPrepare -1
diag SQLPrepare 42000 syntax error
"
compare "a refused connect" "select 1" "rc SQLConnect -1
diag SQLConnect 28000 refused
"
exit $different
