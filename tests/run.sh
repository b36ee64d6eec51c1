#!/usr/bin/env bash
# Runs every test: builds with warnings as errors, starts PostgreSQL and
# MariaDB on loopback for the end-to-end tests, and runs CTest.
#   bash tests/run.sh [BUILD_DIR [CMAKE_OPTION...]]
# ODBC2VOK_TEST_FILTER=REGEX runs only the tests whose names match it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DODBC2VOK_WERROR=ON -DODBC2VOK_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"

source "$root/scripts/odbc-config.sh"
source "$root/scripts/servers.sh"
odbc_dir=$(mktemp -d /tmp/odbc2vok-odbc.XXXXXX)
odbc_config "$odbc_dir"
start_servers
trap 'stop_servers; rm -rf "$odbc_dir"' EXIT
export ODBC2VOK_TEST_ODBCSYSINI=$ODBCSYSINI ODBC2VOK_TEST_ODBCINI=$ODBCINI

ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ${ODBC2VOK_TEST_FILTER:+-R "$ODBC2VOK_TEST_FILTER"}
