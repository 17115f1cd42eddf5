#!/usr/bin/env bash
# The test command: installs what is missing, builds the native, ThreadSanitizer and Windows
# targets, checks the install tree as a consumer uses it (find_package, pkg-config, subproject),
# and runs the native suite, the ThreadSanitizer suite and the Windows stage under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
# The tests talk only to this machine; a proxy setting would change what WinINet reports.
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY
jobs=${TDC_JOBS:-$(nproc)}

cmake --preset native
cmake --build --preset native -j"$jobs"
cmake --preset win32
cmake --build --preset win32 -j"$jobs"
cmake --preset native-tsan
cmake --build --preset native-tsan -j"$jobs"

bash scripts/package-check.sh

ctest --preset native
ctest --preset native-tsan
ctest --test-dir build/native -L wine --output-on-failure --timeout 900
