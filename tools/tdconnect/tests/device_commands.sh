#!/bin/bash
# The device commands of tdconnect against the simulator, as a user runs them: exit code and the
# lines that say what happened. The component's clock runs 20 times faster.
# Usage: device_commands.sh <tdconnect program>
set -u
tool=$1
base=${TDC_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$base"
tmp=$(mktemp -d "$base/tool-commands.XXXXXX")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
fast=(--time-scale 20)

# expect <name> <exit code> <text the output must contain> -- <arguments>
expect() {
    local name=$1 want_rc=$2 want_text=$3
    shift 4
    local out rc
    out=$(timeout 120 "$tool" "$@" 2>&1)
    rc=$?
    if [ "$rc" -ne "$want_rc" ]; then
        fail "$name: exit $rc, wanted $want_rc"
        printf '%s\n' "$out" | tail -15
    elif [[ "$out" != *"$want_text"* ]]; then
        fail "$name: the output lacks: $want_text"
        printf '%s\n' "$out" | tail -15
    else
        echo "ok: $name"
    fi
}

expect "status as text" 0 'status message     "初始化完成" (initialisation complete)' -- \
    status --sim "${fast[@]}"
expect "connect for a while, then disconnect" 0 'MobileMessage "网络已断开"' -- \
    connect --sim --for 2 "${fast[@]}"
expect "diagnose after connecting" 0 'step 5 Internet     pass    MobileDiagnoseByUser=0' -- \
    diagnose --sim --connect --host localhost "${fast[@]}"
expect "diagnose in standby stops at the connect step" 1 'step 3 connect      FAILED' -- \
    diagnose --sim --host localhost "${fast[@]}"
expect "sms to two numbers" 0 'tried 2, accepted 2' -- \
    sms send --sim --to "13800138000;10086" "${fast[@]}" hello there
expect "sms to a list of separators only" 2 'the list holds no number' -- \
    sms send --sim --to ";, ;" "${fast[@]}" hello
expect "sms to a list that is not numbers" 2 '"12a45" is not a number' -- \
    sms send --sim --to "12a45" "${fast[@]}" hello
expect "sms read of an empty index" 1 'no message at storage index 1' -- \
    sms read --sim "${fast[@]}" 1
expect "disconnect without a connection" 1 'nothing to disconnect' -- \
    disconnect --sim "${fast[@]}"
expect "connect with a network that does not exist" 2 '--network: wants a whole number from 2 to 3' -- \
    connect --sim --network 4 "${fast[@]}"

# Ctrl-C while connected disconnects cleanly and exits 0.
"$tool" connect --sim "${fast[@]}" >"$tmp/connect.out" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
    grep -q '== connected' "$tmp/connect.out" && break
    sleep 0.1
done
kill -INT "$pid"
wait "$pid"
rc=$?
if [ "$rc" -ne 0 ] || ! grep -q '== disconnect' "$tmp/connect.out" ||
    ! grep -q 'MobileMessage "网络已断开"' "$tmp/connect.out"; then
    fail "Ctrl-C while connected: exit $rc"
    tail -15 "$tmp/connect.out"
else
    echo "ok: Ctrl-C while connected"
fi

# A dial that the network refuses: a simulator in another process told over its control port.
mkfifo "$tmp/in"
"$tool" sim <"$tmp/in" >"$tmp/sim.out" 2>/dev/null &
sim_pid=$!
exec 3>"$tmp/in"
for _ in $(seq 1 100); do
    grep -q '^CONTROL ' "$tmp/sim.out" && break
    sleep 0.1
done
at=$(awk '$1 == "AT" { print $2 }' "$tmp/sim.out")
data=$(awk '$1 == "DATA" { print $2 }' "$tmp/sim.out")
control=$(awk '$1 == "CONTROL" { print $2 }' "$tmp/sim.out")
if exec 4<>"/dev/tcp/127.0.0.1/$control"; then
    printf 'dial busy\n' >&4
    read -r -t 10 answer <&4
    exec 4>&-
    [[ "$answer" == OK* ]] || fail "the simulator answered \"$answer\" to \"dial busy\""
    expect "connect refused by the network" 1 '拨号失败' -- \
        connect --port "$at" --data-port "$data" "${fast[@]}"
else
    fail "no control connection to the simulator on port $control"
fi
exec 3>&-
wait "$sim_pid"

[ "$failures" -eq 0 ] && rm -rf "$tmp"
exit $((failures > 0))
