#!/usr/bin/env bash
# Builds odbc2vok.exe and vokcat.exe for 32-bit and 64-bit Windows with
# mingw-w64 (installed where missing), statically linked:
#   build-win-i686/odbc2vok.exe, build-win-x86_64/odbc2vok.exe (and vokcat.exe)
# With --package, also each bitness's zip and installer (NSIS's makensis is
# installed where missing), gathered with the Debian package of build/ when
# there is one into release/, beside SHA256SUMS:
#   bash scripts/build-windows.sh --package
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
package=""
[ "${1:-}" = --package ] && package=1
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
needed=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix)
[ -n "$package" ] && needed+=(nsis)
for p in "${needed[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${needed[@]}" >/dev/null
    break
  fi
done
for arch in i686 x86_64; do
  cmake -S "$root" -B "$root/build-win-$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" >/dev/null
  cmake --build "$root/build-win-$arch" -j"$(nproc)"
  [ -n "$package" ] && cmake --build "$root/build-win-$arch" --target package
done
ls -l "$root"/build-win-*/odbc2vok.exe "$root"/build-win-*/vokcat.exe
[ -z "$package" ] && exit 0

release=$root/release
rm -rf "$release" && mkdir -p "$release"
cp "$root"/build-win-*/odbc2vok-*-win32.* "$root"/build-win-*/odbc2vok-*-win64.* "$release"/
cp "$root"/build/odbc2vok_*.deb "$release"/ 2>/dev/null || true
(cd "$release" && sha256sum -- * > SHA256SUMS)
echo "release/:"
cat "$release/SHA256SUMS"
