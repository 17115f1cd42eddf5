#!/usr/bin/env bash
# The main job: builds the component and the host program, then runs the demo road on the
# built-in modem simulator (open, standby, connect, traffic, diagnosis, SMS, disconnect,
# release). Extra arguments go to `tdconnect demo`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j"$(nproc)" --target tdconnect tdconnect_tool
exec build/native/tools/tdconnect/tdconnect demo "$@"
