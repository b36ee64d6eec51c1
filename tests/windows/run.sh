#!/usr/bin/env bash
# The Windows programs under Wine, against the Linux program: the same setup
# files through both, and the same exit status, [data] keys, output bytes and
# texts required of each. Wine's ODBC32.DLL hands ODBC calls to the host's
# unixODBC, so the same SQLite data source serves both.
#   bash tests/windows/run.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/odbc2vok-wine.XXXXXX)
registered_emulator=""
stop_wine() {
  local p
  for p in "$work"/prefix*; do [ -d "$p" ] && WINEPREFIX=$p wineserver -k >/dev/null 2>&1; done
  # The machine's 32-bit programs go back to the kernel, where it can run them.
  [ -n "$registered_emulator" ] && [ -f "$qemu_entry" ] && echo -1 > "$qemu_entry" 2>/dev/null
  return 0
}
trap 'stop_wine; rm -rf "$work"' EXIT
# Ended from outside (the CI run's time limit), it still cleans up.
trap 'exit 143' TERM

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
install() {  # install PACKAGE...: those not installed yet
  local need=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
}
if ! dpkg --print-foreign-architectures | grep -q i386; then
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
fi
install g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32 libodbc2:i386 \
        libodbcinst2:i386 libsqliteodbc:i386 odbc-postgresql:i386 libmariadb3:i386 xvfb xdotool x11-apps imagemagick \
        nsis
# ODBC2VOK_WINDOWS_INSTALL_ONLY=1: the packages alone, so that a build beside
# the suite does not read headers while these installs replace them.
[ -n "${ODBC2VOK_WINDOWS_INSTALL_ONLY:-}" ] && exit 0

# How each program can run here. Some kernels cannot execute 32-bit Linux
# programs at all; Debian's wine starts its 32-bit loader whenever wine32 is
# installed, so there the 64-bit program goes straight to wine64, and the
# 32-bit one runs under user-mode emulation on a smoke subset (each run takes
# a minute). ODBC2VOK_WINE_I386=emulated forces the emulated way, to try it on
# a machine that would not need it.
qemu_entry=/proc/sys/fs/binfmt_misc/qemu-i386
runs_i386_natively() {
  [ "${ODBC2VOK_WINE_I386:-}" = emulated ] && return 1
  # An emulator registered for i386 programs would answer for the kernel:
  # ask with it switched off.
  local was_on=""
  if [ -f "$qemu_entry" ] && head -1 "$qemu_entry" | grep -q enabled; then
    was_on=1
    echo 0 > "$qemu_entry" 2>/dev/null || true
  fi
  local ok=1
  /lib/ld-linux.so.2 --version >/dev/null 2>&1 && ok=0
  [ -n "$was_on" ] && { echo 1 > "$qemu_entry" 2>/dev/null || true; }
  return $ok
}
i386_emulation() {  # registers qemu-i386-static for 32-bit programs; fails where it cannot
  install qemu-user-static || return 1
  if [ ! -f /proc/sys/fs/binfmt_misc/register ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || return 1
  fi
  [ -f "$qemu_entry" ] && { echo 1 > "$qemu_entry"; return 0; }
  registered_emulator=1
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386-static:F" > /proc/sys/fs/binfmt_misc/register 2>/dev/null
}

declare -A mode=() prefix=() loader=()
why="this kernel cannot run 32-bit programs"
[ "${ODBC2VOK_WINE_I386:-}" = emulated ] && why="emulation asked for by ODBC2VOK_WINE_I386"
if runs_i386_natively; then
  mode[x86_64]=native mode[i686]=native
  prefix[x86_64]=$work/prefix prefix[i686]=$work/prefix
  loader[x86_64]=wine loader[i686]=wine
else
  mode[x86_64]="wine64 directly ($why)"
  prefix[x86_64]=$work/prefix64
  loader[x86_64]=/usr/lib/wine/wine64
  if i386_emulation; then
    mode[i686]="user-mode emulation, smoke subset ($why)"
    prefix[i686]=$work/prefix32
    loader[i686]=/usr/lib/wine/wine
  else
    mode[i686]="skipped: this kernel cannot run 32-bit programs and no emulator could be registered"
  fi
fi
# wine_run ARCH PROGRAM ARGUMENT...: in the architecture's prefix, with its
# loader, ended after WINE_LIMIT seconds (default 300): a Wine that hangs is a
# failed check, never a suite that waits for ever. Wine under user-mode
# emulation has been seen to hang at its first start on some machines.
wine_run() {
  local arch=$1
  shift
  local arch_env=()
  [ "${loader[$arch]}" != wine ] && arch_env=(WINELOADER="${loader[$arch]}" WINEARCH="$([ "$arch" = i686 ] && echo win32 || echo win64)")
  timeout -k 10 "${WINE_LIMIT:-300}" env WINEPREFIX="${prefix[$arch]}" "${arch_env[@]}" "${loader[$arch]}" "$@"
}
full() { [ "${mode[$1]}" = native ] || [[ "${mode[$1]}" == wine64* ]]; }

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" >/dev/null && cmake --build "$root/build" -j"$(nproc)" --target odbc2vok >/dev/null
arches=()
for arch in x86_64 i686; do
  [[ "${mode[$arch]}" == skipped* ]] && continue
  cmake -S "$root" -B "$root/build-win-$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" >/dev/null &&
    cmake --build "$root/build-win-$arch" -j"$(nproc)" >/dev/null &&
    cmake --build "$root/build-win-$arch" --target package >/dev/null && arches+=("$arch")
done
full_arches=()
for arch in "${arches[@]}"; do full "$arch" && full_arches+=("$arch"); done

export WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
# ODBC2VOK_WINDOWS_SECONDS, where set, is the time the suite may take: the
# program under emulation, which comes last, gets what is left of it.
budget=${ODBC2VOK_WINDOWS_SECONDS:-0}
time_left() { if [ "$budget" -gt 0 ]; then echo $((budget - SECONDS)); else echo 999999; fi; }
smaller() { if [ "$1" -lt "$2" ]; then echo "$1"; else echo "$2"; fi; }

# boot ARCH LIMIT: makes the architecture's prefix; false when wineboot
# passes its limit. Its status says little otherwise (under emulation it
# often fails with a prefix that serves).
declare -A booted=()
boot() {
  local arch=$1 limit=$2 started=$SECONDS status=0
  [ -n "${booted[${prefix[$arch]}]:-}" ] && return 0
  WINE_LIMIT=$limit wine_run "$arch" wineboot -i >/dev/null 2>&1 || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "wine prefix for $arch not ready within its limit of $limit s"
    return 1
  fi
  booted[${prefix[$arch]}]=1
  echo "wine prefix for $arch ready in $((SECONDS - started)) s (wineboot status $status)"
}
for arch in "${full_arches[@]}"; do
  boot "$arch" 600 || { echo "FAILED: the Wine prefix for $arch could not be made" >&2; exit 1; }
done
windows_dir() { echo "${prefix[$1]}/drive_c/windows"; }

source "$root/scripts/odbc-config.sh"
odbc_config "$work/odbc"
odbc_dsn demo SQLite3 Database="$work/demo.db"
# The 32-bit program reaches the 32-bit unixODBC, which needs the 32-bit
# drivers. Debian's MariaDB driver installs for one architecture at a time, so
# the 32-bit one is unpacked from its package beside the tests instead.
maria_i386=/usr/lib/i386-linux-gnu/odbc/libmaodbc.so
if [ ! -f "$maria_i386" ]; then
  (cd "$work" && apt-get download odbc-mariadb:i386 >/dev/null 2>&1 && dpkg-deb -x odbc-mariadb_*_i386.deb maria-i386)
  maria_i386=$work/maria-i386/usr/lib/i386-linux-gnu/odbc/libmaodbc.so
fi
for arch in x86_64 i686; do
  mkdir -p "$work/odbc-$arch"
  multiarch=$([ "$arch" = i686 ] && echo i386-linux-gnu || echo x86_64-linux-gnu)
  maria=/usr/lib/$multiarch/odbc/libmaodbc.so
  [ "$arch" = i686 ] && maria=$maria_i386
  printf '[SQLite3]\nDriver=/usr/lib/%s/odbc/libsqlite3odbc.so\n[PostgreSQL ANSI]\nDriver=/usr/lib/%s/odbc/psqlodbca.so\n[MariaDB Unicode]\nDriver=%s\n' \
    "$multiarch" "$multiarch" "$maria" > "$work/odbc-$arch/odbcinst.ini"
done
sqlite3 "$work/demo.db" <<'SQL'
CREATE TABLE t (NAME VARCHAR(10), QTY INTEGER, QTY2 INTEGER, PRICE DOUBLE, BORN DATE, FLAG BLOB, CODE CHAR(10));
INSERT INTO t VALUES ('Alpha', 1, 2, 1.5, '2008-07-17', x'01', 'X1'), (NULL, -5, NULL, -19.99, NULL, NULL, 'Y');
CREATE TABLE thousand (n INTEGER, s VARCHAR(9));
INSERT INTO thousand WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 1000)
  SELECT i, 'row' || i FROM r;
CREATE TABLE skipped (b1 BLOB, n INTEGER, b2 BLOB);
INSERT INTO skipped VALUES (x'00', 7, x'01');
CREATE TABLE overflow (n INTEGER, p DOUBLE);
INSERT INTO overflow WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 10)
  SELECT i, CASE WHEN i = 5 THEN 123456789012.5 ELSE i END FROM r;
SQL
wide_columns=$(seq -s, -f 'c%g INTEGER' 1 300)
wide_values=$(seq -s, 1 300)
sqlite3 "$work/demo.db" "CREATE TABLE wide ($wide_columns); INSERT INTO wide VALUES ($wide_values);"

source "$root/scripts/servers.sh"
start_servers >/dev/null 2>&1
trap 'stop_servers; stop_wine; rm -rf "$work"' EXIT
worked_example() {  # worked_example DSN USER PASS QUOTE BINARY FLAG DOUBLE
  local q=$4
  printf '%s\n' "create table worked (${q}NAME${q} varchar(10), ${q}QTY${q} integer, ${q}QTY2${q} integer, ${q}PRICE${q} $7, ${q}BORN${q} date, ${q}FLAG${q} $5, ${q}CODE${q} char(10))" \
    "insert into worked values ('Alpha', 1, 2, 1.5, '2008-07-17', $6, 'X1')" \
    "insert into worked values (NULL, -5, NULL, -19.99, NULL, NULL, 'Y')" | isql -b -v "$1" "$2" "$3" >/dev/null
}
servers=()
if [ -n "${ODBC2VOK_TEST_PG_DSN:-}" ]; then
  worked_example vok_pg vok vokpass '"' bytea "'\\x01'::bytea" "double precision" && servers+=(pg)
fi
if [ -n "${ODBC2VOK_TEST_MARIA_DSN:-}" ]; then
  worked_example vok_maria vok vokpass '`' blob "x'01'" double && servers+=(maria)
fi

passed=0
failed=0
declare -A checks=([x86_64]=0 [i686]=0)
check() {  # check NAME CONDITION...: a name with "(ARCH)" counts for that program
  local name=$1
  shift
  local arch
  for arch in x86_64 i686; do [[ "$name" == *"($arch)"* ]] && checks[$arch]=$((checks[$arch] + 1)); done
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name" >&2; fi
}

# run_both NAME SETUP [ARCH...]: the setup file through the Linux program and
# through each Windows program that runs the full set (or those named);
# status, setup file and output must agree. WINE_PROGRAM names another
# Windows program to run, WINE_ODBCINI the Windows programs' data sources.
run_both() {
  local name=$1 setup=$2
  shift 2
  local targets=("${full_arches[@]}")
  [ $# -gt 0 ] && targets=("$@")
  mkdir -p "$work/linux" && printf '%s' "${setup//@OUT@//$work/linux/out.vok}" > "$work/linux/job.ini"
  local linux_status=0
  "$root/build/odbc2vok" "$work/linux/job.ini" || linux_status=$?
  for arch in "${targets[@]}"; do
    local dir=$work/$arch
    rm -rf "$dir" && mkdir -p "$dir"
    local winout
    winout="Z:${dir//\//\\}\\out.vok"
    printf '%s' "${setup//@OUT@/$winout}" > "$dir/job.ini"
    local wine_status=0
    ODBCINI=${WINE_ODBCINI:-$ODBCINI} ODBCSYSINI=$work/odbc-$arch \
      wine_run "$arch" "${WINE_PROGRAM:-$root/build-win-$arch/odbc2vok.exe}" "Z:${dir//\//\\}\\job.ini" >/dev/null 2>&1 ||
      wine_status=$?
    # Under emulation a run that passes its time limit says how slow the
    # machine is, not how the program behaves.
    if ! full "$arch" && { [ "$wine_status" = 124 ] || [ "$wine_status" = 137 ]; }; then
      echo "$name ($arch): skipped, the emulated run did not end within ${WINE_LIMIT:-300} s"
      continue
    fi
    check "$name ($arch): exit status $wine_status, Linux $linux_status" [ "$wine_status" = "$linux_status" ]
    local linux_data wine_data
    # Values as a reader gets them: Wine's profile functions drop a value's
    # trailing blanks when they write it ("form=form" for an empty export),
    # and every reader drops them too.
    linux_data=$(sed -n '/^\[data\]/,$p' "$work/linux/job.ini" | tr -d '\r' | sed -e 's/ *$//')
    wine_data=$(sed -n '/^\[data\]/,$p' "$dir/job.ini" | tr -d '\r' | sed -e 's/ *$//')
    check "$name ($arch): [data] keys" [ "$linux_data" = "$wine_data" ]
    if [ -f "$work/linux/out.vok" ]; then
      check "$name ($arch): output bytes" cmp -s "$work/linux/out.vok" "$dir/out.vok"
      [[ "$name" == "worked example"* ]] && cp "$dir/out.vok" "$work/keep-${name// /_}-$arch.vok"
    fi
  done
  rm -f "$work/linux/out.vok"
}

# no_argument ARCH: the program without a setup file; false when an
# emulated run passed its limit.
no_argument() {
  local arch=$1 status=0
  rm -f "$(windows_dir "$arch")/Quillex.dta"
  wine_run "$arch" "$root/build-win-$arch/odbc2vok.exe" >/dev/null 2>&1 || status=$?
  if ! full "$arch" && { [ "$status" = 124 ] || [ "$status" = 137 ]; }; then
    echo "no argument ($arch): skipped, the emulated run did not end within ${WINE_LIMIT:-300} s"
    return 1
  fi
  check "no argument ($arch): status 1" [ "$status" = 1 ]
  check "no argument ($arch): Quillex.dta in the Windows directory" \
    grep -q "Error=Not enough, or incorrect, commandline parameters." "$(windows_dir "$arch")/Quillex.dta"
}
for arch in "${full_arches[@]}"; do no_argument "$arch"; done

echo "the full set from $SECONDS s"
run_both "both data sources" $'[setup]\r\ndsn=\r\nDSNDatafile=a.xls\r\n'
run_both "no data source" $'[setup]\r\nVokFile=@OUT@\r\nSQL=select 1\r\n'
run_both "bad data file" $'[setup]\r\nDSNDatafile=book.ods\r\n'
run_both "no statement" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\n'
run_both "worked example" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from t order by QTY desc\r\n'
# Code pages: under Wine the host's drivers hand their UTF-8 through as it is
# while the program takes the system ANSI code page for the driver's, so only
# what holds for ASCII data compares: the refusal and the field widths.
run_both "unsupported code page" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select 1\r\nCodePage=28591\r\n'
run_both "code page 932, the worked example" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from t order by QTY desc\r\nCodePage=932\r\n'
run_both "code page 65001, the worked example" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from t order by QTY desc\r\nCodePage=65001\r\n'
run_both "empty result" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from t where 1 = 0\r\n'
run_both "rejected statement" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from no_such_table\r\n'
run_both "parameter" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from t where QTY = :q\r\n'
run_both "1000 rows" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from thousand\r\n'
run_both "300 columns" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from wide\r\n'
run_both "skipped columns" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from skipped\r\n'
run_both "packed decimal out of range" $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from overflow order by n\r\n'
for server in "${servers[@]}"; do
  q='"'
  targets=("${full_arches[@]}")
  [ "$server" = maria ] && q='`'
  run_both "worked example on $server" \
    $'[setup]\r\ndsn=vok_'"$server"$'\r\nuser=vok\r\npass=vokpass\r\nVokFile=@OUT@\r\nSQL=select * from worked order by '"${q}QTY${q}"$' desc\r\n' \
    "${targets[@]}"
  run_both "rejected statement on $server" \
    $'[setup]\r\ndsn=vok_'"$server"$'\r\nuser=vok\r\npass=vokpass\r\nVokFile=@OUT@\r\nSQL=select * from no_such_table\r\n' \
    "${targets[@]}"
done
# Text that is not ASCII: PostgreSQL hands the Windows programs the ANSI
# code page's bytes (client_encoding WIN1252, set by the ANSI driver's
# ConnSettings in their data source) and the Linux program UTF-8; each job's
# code page must give the same file and keys on both, with the characters
# it lacks (the euro sign, typographic quotes and the OE ligature in 850)
# counted in replaced.
if [[ " ${servers[*]} " == *" pg "* ]]; then
  printf '%s\n' "create table texts (id integer, name varchar(20), note varchar(30))" \
    "insert into texts values (1, 'Zürich', 'naïve café')" \
    "insert into texts values (2, 'Œuvre “quoted”', '€ 5, ‰ and ß')" \
    "insert into texts values (3, 'Ærøskøbing', NULL)" | isql -b -v vok_pg vok vokpass >/dev/null
  odbc_dsn vok_text "PostgreSQL ANSI" Servername=127.0.0.1 Port="$PG_PORT" Database=postgres
  printf '[vok_text]\nDriver=PostgreSQL ANSI\nServername=127.0.0.1\nPort=%s\nDatabase=postgres\nConnSettings=%s\n' \
    "$PG_PORT" "SET client_encoding TO 'WIN1252'" > "$work/odbc-ansi.ini"
  for code_page in 1252 65001 850; do
    WINE_ODBCINI=$work/odbc-ansi.ini run_both "non-ASCII text, code page $code_page" \
      $'[setup]\r\ndsn=vok_text\r\nuser=vok\r\npass=vokpass\r\nVokFile=@OUT@\r\nSQL=select * from texts order by id\r\nCodePage='"$code_page"$'\r\n'
    replaced=$(grep -a '^replaced=' "$work/linux/job.ini" | tr -d '\r')
    expected=replaced=0
    [ "$code_page" = 850 ] && expected=replaced=5
    check "non-ASCII text, code page $code_page: $replaced" [ "$replaced" = "$expected" ]
  done
else
  echo "PostgreSQL could not be started: text that is not ASCII is not compared" >&2
fi

# Past 4 GiB: 1,400,000 records of 3,072 bytes (4,300,800,128 bytes with the
# header: a number and twelve 255-character texts) through the Linux program
# and each Windows program that runs the full set, one file at a time, where
# the disk has room for it.
big_records=1400000
big_record=3072
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -gt $((6 * 1024 * 1024)) ]; then
  big_values=$(for _ in $(seq 12); do printf "printf('%%.255c', 'x'),"; done)
  sqlite3 "$work/big.db" "create table numbers (n integer);
    insert into numbers with recursive r(i) as (select 1 union all select i + 1 from r where i < $big_records)
      select i from r;
    create table big ($(seq -s, -f 'c%g varchar(255)' 1 12)); insert into big values (${big_values%,});"
  odbc_dsn big SQLite3 Database="$work/big.db" StepAPI=1
  expected_last=$(printf ' %-11s%s' "$big_records" "$(printf '%.0sx' $(seq 3060))" | md5sum)
  big_job() {  # big_job NAME COMMAND...: runs the job writing $work/big.vok and checks the file
    local name=$1
    shift
    rm -f "$work/big.vok"
    local started=$SECONDS status=0
    "$@" >/dev/null 2>&1 || status=$?
    check "past 4 GiB ($name): status $status" [ "$status" = 0 ]
    check "past 4 GiB ($name): $(stat -c %s "$work/big.vok" 2>/dev/null) bytes" \
      [ "$(stat -c %s "$work/big.vok" 2>/dev/null)" = $((128 + big_records * big_record)) ]
    check "past 4 GiB ($name): the header's record count" \
      [ "$(od -An -t d4 -N 4 "$work/big.vok" | tr -d ' ')" = "$big_records" ]
    check "past 4 GiB ($name): the last record" [ "$(tail -c "$big_record" "$work/big.vok" | md5sum)" = "$expected_last" ]
    echo "past 4 GiB ($name): $((SECONDS - started)) s"
    rm -f "$work/big.vok"
  }
  printf '[setup]\r\ndsn=big\r\nVokFile=%s\r\nSQL=select * from numbers, big\r\n' "$work/big.vok" \
    > "$work/big-linux.ini"
  big_job linux "$root/build/odbc2vok" "$work/big-linux.ini"
  for arch in "${full_arches[@]}"; do
    printf '[setup]\r\ndsn=big\r\nVokFile=Z:%s\\big.vok\r\nSQL=select * from numbers, big\r\n' \
      "${work//\//\\}" > "$work/big-$arch.ini"
    ODBCSYSINI=$work/odbc-$arch WINE_LIMIT=1800 big_job "$arch" \
      wine_run "$arch" "$root/build-win-$arch/odbc2vok.exe" "Z:${work//\//\\}\\big-$arch.ini"
  done
  rm -f "$work/big.db"
else
  echo "past 4 GiB: skipped, $((free_kb / 1024)) MiB free where 6 GiB are needed"
fi

check "worked example: identical bytes on every data source" \
  bash -c 'for f in "$@"; do cmp -s "$1" "$f" || exit 1; done' _ "$work"/keep-*.vok

# The setup-file module of the Linux build against the platform's profile
# functions: the differences are the known ones of profile_differences.txt.
for arch in "${full_arches[@]}"; do
  wine_run "$arch" "$root/build-win-$arch/profile_compare.exe" 'C:\profile_compare.ini' 2>/dev/null | tr -d '\r' > "$work/differences-$arch.txt"
  check "profile functions ($arch): only the known differences" \
    diff -u "$root/tests/windows/profile_differences.txt" "$work/differences-$arch.txt"
done

# The installer of each program that runs the full set, as a user takes it:
# installed silently, its programs run beside the Linux program on the
# worked example and a failure, installed again over a changed settings
# file, which it keeps, and uninstalled, which leaves nothing but that file.
for arch in "${full_arches[@]}"; do
  bits=$([ "$arch" = i686 ] && echo win32 || echo win64)
  package=$(ls "$root/build-win-$arch"/odbc2vok-*-"$bits".exe 2>/dev/null | head -1)
  if [ -z "$package" ]; then
    check "installer ($arch): built" false
    continue
  fi
  status=0
  wine_run "$arch" "$package" /S >/dev/null 2>&1 || status=$?
  WINEPREFIX=${prefix[$arch]} wineserver -w
  check "installer ($arch): status $status" [ "$status" = 0 ]
  # A 32-bit program installs into Program Files (x86) where Windows is 64-bit.
  folder="Program Files"
  [ "$arch" = i686 ] && [ -d "${prefix[$arch]}/drive_c/Program Files (x86)/odbc2vok" ] && folder="Program Files (x86)"
  installed=${prefix[$arch]}/drive_c/$folder/odbc2vok
  for file in odbc2vok.exe vokcat.exe odbc2vok.ini doc/README.md doc/file-format.md doc/windows.md; do
    check "installer ($arch): $folder/odbc2vok/$file" [ -f "$installed/$file" ]
  done
  WINE_PROGRAM="C:\\$folder\\odbc2vok\\odbc2vok.exe" run_both "installed: worked example" \
    $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from t order by QTY desc\r\n' "$arch"
  WINE_PROGRAM="C:\\$folder\\odbc2vok\\odbc2vok.exe" run_both "installed: rejected statement" \
    $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from no_such_table\r\n' "$arch"
  printf '; changed by the administrator\r\n' >> "$installed/odbc2vok.ini"
  wine_run "$arch" "$package" /S >/dev/null 2>&1
  WINEPREFIX=${prefix[$arch]} wineserver -w
  check "installer ($arch): an upgrade keeps the changed settings file" \
    grep -q "changed by the administrator" "$installed/odbc2vok.ini"
  wine_run "$arch" "C:\\$folder\\odbc2vok\\Uninstall.exe" /S >/dev/null 2>&1
  WINEPREFIX=${prefix[$arch]} wineserver -w
  left=$(cd "$installed" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ')
  check "installer ($arch): uninstalled, left: $left" [ "$left" = "./odbc2vok.ini " ]
  reg_status=0
  wine_run "$arch" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\odbc2vok' \
    "$([ "$arch" = i686 ] && echo /reg:32 || echo /reg:64)" >/dev/null 2>&1 || reg_status=$?
  check "installer ($arch): its registry key is gone" [ "$reg_status" != 0 ]
  rm -rf "$installed"
done

# The login form, driven as a person would under Xvfb, against PostgreSQL
# through the 64-bit program (the host's 64-bit psqlodbc serves it).
if [[ " ${full_arches[*]} " == *" x86_64 "* ]] && [[ " ${servers[*]} " == *" pg "* ]]; then
  echo "the login form from $SECONDS s"
  display=:$((90 + RANDOM % 9))
  Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 2
  export DISPLAY=$display
  dialog() {  # dialog KEYS...: opens the form, sends the xdotool commands, prints the status
    local dir=$work/dialog
    rm -rf "$dir" && mkdir -p "$dir"
    printf '[setup]\r\ndsn=vok_pg\r\nprompt=1\r\nVokFile=Z:%s\\out.vok\r\nSQL=select 42 as answer\r\n' "${dir//\//\\}" > "$dir/job.ini"
    ODBCSYSINI=$work/odbc-x86_64 wine_run x86_64 "$root/build-win-x86_64/odbc2vok.exe" "Z:${dir//\//\\}\\job.ini" >/dev/null 2>&1 &
    local pid=$! window=""
    for _ in $(seq 60); do
      window=$(xdotool search --name "Please enter your Login Information" 2>/dev/null | head -1)
      [ -n "$window" ] && break
      sleep 0.5
    done
    [ -n "$window" ] && xdotool windowactivate --sync "$window" >/dev/null 2>&1
    sleep 0.5
    "$@"
    local status=0
    wait "$pid" || status=$?
    echo "$status"
  }
  typed() {
    xdotool type --delay 30 vok; xdotool key Tab; xdotool type --delay 30 vokpass
    xwd -root -silent | /usr/bin/convert xwd:- "$root/build-win-x86_64/login-dialog.png"
    xdotool key Return
  }
  escape() { xdotool key Escape; }
  cancel() {
    local window
    window=$(xdotool search --name "Please enter your Login Information" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + 190 + 37)) $((Y + 154 + 12)) click 1
  }
  status=$(dialog typed)
  check "login form (x86_64): typed credentials connect (status $status)" [ "$status" = 0 ]
  check "login form (x86_64): a screenshot was kept" [ -s "$root/build-win-x86_64/login-dialog.png" ]
  for way in escape cancel; do
    status=$(dialog "$way")
    check "login form (x86_64): $way gives status 1 ($status)" [ "$status" = 1 ]
    check "login form (x86_64): $way reports the cancel" \
      grep -q "Error=Cannot connect to database 'vok_pg'" "$work/dialog/job.ini"
  done
  kill "$xvfb_pid" 2>/dev/null
else
  echo "PostgreSQL could not be started: the login form is not tested" >&2
fi

# The smoke subset for a program under emulation, last, so that a slow
# emulator costs no other check: the calling convention of the ODBC entry
# points on a completed export and on a driver's refusal. Each run there
# takes minutes; what the time left cannot hold is skipped, and said.
for arch in "${arches[@]}"; do
  full "$arch" && continue
  echo "the smoke subset under emulation from $SECONDS s"
  limit=$(smaller "${ODBC2VOK_WINE_EMULATED_BOOT_LIMIT:-720}" $(($(time_left) - 60)))
  if [ "$limit" -lt 120 ]; then
    mode[$arch]="skipped: ${mode[$arch]%%,*}, and only $(time_left) s were left for it"
    continue
  fi
  if ! boot "$arch" "$limit"; then
    mode[$arch]="skipped: ${mode[$arch]%%,*} did not start Wine within $limit s"
    continue
  fi
  for smoke in "no argument" "worked example" "rejected statement"; do
    run_limit=$(smaller 900 $(($(time_left) - 30)))
    if [ "$run_limit" -lt 60 ]; then
      echo "$smoke ($arch): skipped, $(time_left) s were left"
      continue
    fi
    case $smoke in
      "no argument") WINE_LIMIT=$run_limit no_argument "$arch" ;;
      "worked example") WINE_LIMIT=$run_limit run_both "worked example (smoke)" \
        $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from t order by QTY desc\r\n' "$arch" ;;
      *) WINE_LIMIT=$run_limit run_both "rejected statement (smoke)" \
        $'[setup]\r\ndsn=demo\r\nVokFile=@OUT@\r\nSQL=select * from no_such_table\r\n' "$arch" ;;
    esac
  done
done

echo "done after $SECONDS s"
for arch in x86_64 i686; do
  echo "$arch program: ${mode[$arch]}; ${checks[$arch]} checks"
done
echo "data sources: demo ${servers[*]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
