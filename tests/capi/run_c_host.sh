#!/usr/bin/env bash
# Runs the C host (or any command) with the modem simulator behind TDCONNECT_MODEM_PORT and
# TDCONNECT_MODEM_DATA_PORT, and TDC_SIM_CONTROL set to its control port.
#   run_c_host.sh MODEMSIM COMMAND [ARGS...]
set -euo pipefail
modemsim=$1
shift
work=$(mktemp -d)
sim_pid=
cleanup() {
    exec 8>&- 2>/dev/null || true
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# The simulator ends when its stdin closes: this script holds the only writer.
mkfifo "$work/stdin"
"$modemsim" <"$work/stdin" >"$work/out" 2>"$work/log" &
sim_pid=$!
exec 8>"$work/stdin"
for _ in $(seq 200); do
    grep -q '^CONTROL ' "$work/out" 2>/dev/null && break
    sleep 0.05
done
grep -q '^CONTROL ' "$work/out" || { cat "$work/log" >&2; echo "the simulator did not start" >&2; exit 1; }
export TDCONNECT_MODEM_PORT=$(sed -n 's/^AT //p' "$work/out")
export TDCONNECT_MODEM_DATA_PORT=$(sed -n 's/^DATA //p' "$work/out")
export TDCONNECT_MODEM_NAME="TD Test Modem"
export TDC_SIM_CONTROL=$(sed -n 's/^CONTROL //p' "$work/out")
export TDCONNECT_LOG_FILE=$work/tdconnect.log
"$@" 8>&-
