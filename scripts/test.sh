#!/usr/bin/env bash
# The test command: installs what is missing, checks the formatting, builds the native,
# AddressSanitizer/UndefinedBehaviorSanitizer, ThreadSanitizer and Windows targets, checks the
# install tree and the Debian packages as a consumer uses them, and runs the native suite, the
# two sanitizer suites and the Windows stage under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
# The tests talk only to this machine; a proxy setting would change what WinINet reports.
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY
jobs=${TDC_JOBS:-$(nproc)}

# Every C and C++ file of the tree as clang-format writes it (.clang-format).
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake --preset native
cmake --build --preset native -j"$jobs"
cmake --preset win32
cmake --build --preset win32 -j"$jobs"
cmake --preset native-asan
cmake --build --preset native-asan -j"$jobs"
cmake --preset native-tsan
cmake --build --preset native-tsan -j"$jobs"

bash scripts/package-check.sh

ctest --preset native
ctest --preset native-asan
ctest --preset native-tsan
ctest --test-dir build/native -L wine --output-on-failure --timeout 900
