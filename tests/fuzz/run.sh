#!/usr/bin/env bash
# Runs every fuzz target (libFuzzer, with AddressSanitizer and
# UndefinedBehaviorSanitizer) from its seed corpus under tests/fuzz/corpus:
#   bash tests/fuzz/run.sh [SECONDS_EACH | -runs=N]
# Installs clang and its fuzzer runtime where missing; a machine that cannot
# have them skips with a message. Fails on the first finding, printing the
# input that caused it.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
limit=${1:-60}
build=$root/build-fuzz

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
fuzzer_runtime() { ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null | head -1; }
if [ -z "${ODBC2VOK_FUZZ_NO_INSTALL:-}" ] && { ! command -v clang++ >/dev/null || [ -z "$(fuzzer_runtime)" ]; }; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev >/dev/null 2>&1
fi
if ! command -v clang++ >/dev/null || [ -z "$(fuzzer_runtime)" ]; then
  echo "fuzzing skipped: clang with its libFuzzer runtime cannot be installed here"
  exit 0
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DODBC2VOK_FUZZ=ON -DODBC2VOK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j"$(nproc)" >/dev/null || exit 1

case $limit in
  -runs=*) option=$limit ;;
  *) option=-max_total_time=$limit ;;
esac
work=$(mktemp -d /tmp/odbc2vok-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
for target in ini_text statement_text command_line vok_reader code_page line_editor; do
  # The seeds stay as they are; what the run finds goes to a copy.
  mkdir -p "$work/$target"
  cp "$root/tests/fuzz/corpus/$target"/* "$work/$target/"
  if "$build/${target}_fuzz" "$option" -print_final_stats=1 -artifact_prefix="$work/$target-" \
       "$work/$target" >"$work/$target.log" 2>&1; then
    executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$target.log" | grep -o '[0-9]*$')
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$work/$target.log" | tail -1)
    echo "$target: $executions executions, $coverage, corpus $(ls "$work/$target" | wc -l) inputs"
  else
    failed=1
    echo "FAILED: $target"
    grep -A20 "ERROR\|SUMMARY" "$work/$target.log" | head -40
    for artifact in "$work/$target"-*; do [ -f "$artifact" ] && xxd "$artifact" | head -20; done
  fi
done
exit $failed
