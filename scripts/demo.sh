#!/usr/bin/env bash
# The main job: builds the component, the modem simulator and the host program (the demo
# preset: no tests, so only the compiler and the build tools are needed), then runs the demo
# road on the built-in modem simulator (open, standby, connect, traffic, diagnosis, SMS,
# disconnect, release). Extra arguments go to `tdconnect demo`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh demo
cmake --preset demo >/dev/null
cmake --build --preset demo -j"$(nproc)" --target tdconnect tdconnect_tool
exec build/demo/tools/tdconnect/tdconnect demo "$@"
