#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, or with "demo"
# only those the demo needs: a compiler, CMake, unixODBC and SQLite with its
# driver (with "demo-run", where the programs are built already, only the
# last two).
#   bash scripts/install-deps.sh [demo | demo-run]
# Each package is judged by a file the build or the tests actually use, not by
# its name in dpkg's list: Debian installs some driver packages for one
# architecture at a time, so "odbc-mariadb is installed" can mean the i386
# driver while the 64-bit one the tests load is missing. Does nothing when
# every file is present already.
set -euo pipefail

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
odbc=/usr/lib/$multiarch/odbc

# package (for this machine's architecture) and the file that proves it
run_needs=(
  "libodbc2              /usr/lib/$multiarch/libodbc.so.2"
  "libsqliteodbc         $odbc/libsqlite3odbc.so"
  "sqlite3               /usr/bin/sqlite3"
)
build_needs=(
  "build-essential       /usr/bin/g++"
  "cmake                 /usr/bin/cmake"
  "unixodbc-dev          /usr/include/sql.h"
)
test_needs=(
  "pkg-config            /usr/bin/pkg-config"
  "googletest            /usr/src/googletest/CMakeLists.txt"
  "libgtest-dev          /usr/include/gtest/gtest.h"
  "libgmock-dev          /usr/include/gmock/gmock.h"
  "libbenchmark-dev      /usr/include/benchmark/benchmark.h"
  "python3               /usr/bin/python3"
  "unixodbc              /usr/bin/isql"
  "postgresql            /usr/share/postgresql-common/pg_wrapper"
  "odbc-postgresql       $odbc/psqlodbca.so"
  "mariadb-server        /usr/sbin/mariadbd"
  "mariadb-client        /usr/bin/mariadb"
  "odbc-mariadb          $odbc/libmaodbc.so"
  "odbc-mdbtools         $odbc/libmdbodbc.so"
  "mdbtools              /usr/bin/mdb-export"
  "libiodbc2             /usr/lib/$multiarch/libiodbc.so.2"
)
case "${1:-all}" in
  all) needs=("${build_needs[@]}" "${run_needs[@]}" "${test_needs[@]}") ;;
  demo) needs=("${build_needs[@]}" "${run_needs[@]}") ;;
  demo-run) needs=("${run_needs[@]}") ;;
  *) echo "usage: bash scripts/install-deps.sh [demo | demo-run]" >&2; exit 2 ;;
esac

arch=$(dpkg --print-architecture)
missing=()
for need in "${needs[@]}"; do
  read -r package file <<<"$need"
  [ -e "$file" ] || missing+=("$package:$arch")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
# Naming the architecture replaces a package installed for another one (the
# i386 MariaDB driver) with this machine's.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
for need in "${needs[@]}"; do
  read -r package file <<<"$need"
  [ -e "$file" ] || { echo "still missing after installing $package: $file" >&2; exit 1; }
done
