#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the Windows stage need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
need=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev
      libgammu-dev pkg-config g++-mingw-w64-i686 wine wine32 socat clang-format libcli11-dev nlohmann-json3-dev)
missing=()
arch_ok=1
dpkg --print-foreign-architectures | grep -qx i386 || arch_ok=0
for p in "${need[@]}"; do
  q=$p
  [ "$p" = wine32 ] && q=wine32:i386
  dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ] && [ $arch_ok -eq 1 ]; then
  exit 0
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
[ $arch_ok -eq 1 ] || $SUDO dpkg --add-architecture i386
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
