#!/usr/bin/env bash
# Installs the Debian packages a job needs (apt-get; run as root or with sudo).
#
#   setup.sh demo    what the demo needs: the compiler and the build tools only
#   setup.sh [test]  everything: also the test libraries, clang (fuzzing, clang-format), the
#                    mingw-w64 cross compiler and Wine (32-bit) for the Windows stage
#
# Safe to run again: nothing is done when every package is there.
set -euo pipefail
mode=${1:-test}
# The host program parses its options with CLI11, writes JSON with nlohmann-json and keeps its
# inbox in SQLite.
demo=(cmake ninja-build g++ libcli11-dev nlohmann-json3-dev libsqlite3-dev)
# gammu is the real AT client the simulator is checked with; the tool's inbox is SQLite; pppd is
# the Linux link layer; lintian and dpkg-dev check the Debian packages; clang-cl (clang-tools),
# lld-link (lld) and llvm-dlltool (llvm) stand in for MSVC in the link check of a /Gz host.
test=("${demo[@]}" clang clang-format libgtest-dev libgmock-dev libbenchmark-dev libgammu-dev
      gammu libsqlite3-dev sqlite3 ppp lintian dpkg-dev file pkg-config python3 socat
      g++-mingw-w64-i686 wine wine32 clang-tools lld llvm)
case $mode in
demo) need=("${demo[@]}") ;;
test) need=("${test[@]}") ;;
*) echo "usage: setup.sh [demo|test]" >&2; exit 2 ;;
esac

# wine32 is an i386 package: the architecture is added only when it is wanted.
want_i386=0
[[ " ${need[*]} " == *" wine32 "* ]] && want_i386=1
arch_ok=1
if [ $want_i386 -eq 1 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || arch_ok=0
fi
missing=()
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
