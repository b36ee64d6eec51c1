#!/usr/bin/env bash
# Builds odbc2vok.exe and vokcat.exe for 32-bit and 64-bit Windows with
# mingw-w64 (installed where missing), statically linked:
#   build-win-i686/odbc2vok.exe, build-win-x86_64/odbc2vok.exe (and vokcat.exe)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
for p in g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix >/dev/null
    break
  fi
done
for arch in i686 x86_64; do
  cmake -S "$root" -B "$root/build-win-$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" >/dev/null
  cmake --build "$root/build-win-$arch" -j"$(nproc)"
done
ls -l "$root"/build-win-*/odbc2vok.exe "$root"/build-win-*/vokcat.exe
