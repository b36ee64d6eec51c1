#!/usr/bin/env bash
# The Debian package as a user meets it: builds it in BUILD_DIR (default
# build), installs it, checks the programs, their man pages and the settings
# file, runs the demo's job with the installed programs, and removes it again.
# Needs root (or sudo) and a machine without odbc2vok installed; says so and
# skips otherwise.
#   bash scripts/package-check.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then sudo="sudo"; else
    echo "package check skipped: installing a package needs root"; exit 0; fi
fi
if dpkg-query -W -f='${Status}' odbc2vok 2>/dev/null | grep -q installed; then
  echo "package check skipped: odbc2vok is installed on this machine already, and stays as it is"
  exit 0
fi

cmake --build "$build" --target package >/dev/null
deb=$(ls "$build"/odbc2vok_*.deb)
echo "built $(basename "$deb")"
$sudo dpkg -i "$deb" >/dev/null
trap '$sudo dpkg --purge odbc2vok >/dev/null 2>&1 || true' EXIT

test -x /usr/bin/odbc2vok && test -x /usr/bin/vokcat && test -f /etc/odbc2vok.ini
/usr/bin/odbc2vok --version
/usr/bin/vokcat --version
/usr/bin/odbc2vok --help >/dev/null
if [ -f /usr/share/man/man1/odbc2vok.1.gz ]; then
  if command -v man >/dev/null; then man -w odbc2vok vokcat; else ls /usr/share/man/man1/odbc2vok.1.gz /usr/share/man/man1/vokcat.1.gz; fi
elif grep -rqs 'path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
  echo "man pages not checked: this machine's dpkg leaves out /usr/share/man"
else
  echo "the man pages were not installed" >&2; exit 1
fi

ODBC2VOK_PROGRAMS=/usr/bin bash "$root/demo/run.sh"

$sudo dpkg -r odbc2vok >/dev/null
for file in /usr/bin/odbc2vok /usr/bin/vokcat /usr/share/man/man1/odbc2vok.1.gz /usr/share/man/man1/vokcat.1.gz; do
  if [ -e "$file" ]; then echo "$file is left after dpkg -r" >&2; exit 1; fi
done
# The settings file is a configuration file: it stays until the package is purged.
$sudo dpkg --purge odbc2vok >/dev/null
if [ -e /etc/odbc2vok.ini ]; then echo "/etc/odbc2vok.ini is left after dpkg --purge" >&2; exit 1; fi
echo "installed, ran the demo's job, removed"
