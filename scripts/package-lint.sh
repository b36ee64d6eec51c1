#!/usr/bin/env bash
# Checks the Debian package of BUILD_DIR (default build) with lintian, as a
# Debian maintainer would: fails on any error or warning. The tags that are
# meant as they are sit in the package's own overrides file, each with its
# reason (packaging/lintian-overrides.in). Where lintian is not installed it
# says so and checks nothing.
#   bash scripts/package-lint.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

if ! command -v lintian >/dev/null; then
  echo "lintian check skipped: lintian is not installed (apt-get install lintian)"
  exit 0
fi
cmake --build "$build" --target package >/dev/null
# The newest package, should the tree hold one of an earlier version too.
deb=$(ls -t "$build"/odbc2vok_*.deb | head -n 1)
# Info tags are shown, not failed on; lintian's own note about running as
# root is no finding of the package.
lintian --fail-on error,warning --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: $(basename "$deb") has no error or warning"
