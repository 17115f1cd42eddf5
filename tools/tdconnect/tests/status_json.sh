#!/bin/bash
# `tdconnect status --port TTY --json` against a simulator that `tdconnect sim` runs in another
# process: the one JSON object carries the status the component parsed from the simulated modem.
# Usage: status_json.sh <tdconnect program>
set -u
tool=$1
base=${TDC_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$base"
tmp=$(mktemp -d "$base/tool-status.XXXXXX")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The simulator runs until its input ends: a fifo held open on fd 3 is that input.
mkfifo "$tmp/in"
"$tool" sim --port-link "$tmp/at" --data-link "$tmp/data" <"$tmp/in" >"$tmp/sim.out" \
    2>"$tmp/sim.err" &
sim_pid=$!
exec 3>"$tmp/in"
stop_sim() {
    exec 3>&-
    wait "$sim_pid" 2>/dev/null
}
trap stop_sim EXIT

for _ in $(seq 1 100); do
    grep -q '^CONTROL ' "$tmp/sim.out" 2>/dev/null && break
    sleep 0.1
done
at=$(awk '$1 == "AT" { print $2 }' "$tmp/sim.out")
data=$(awk '$1 == "DATA" { print $2 }' "$tmp/sim.out")
control=$(awk '$1 == "CONTROL" { print $2 }' "$tmp/sim.out")
if [ -z "$at" ] || [ ! -e "$at" ] || [ -z "$data" ] || [ -z "$control" ]; then
    echo "FAIL: tdconnect sim printed no usable AT/DATA/CONTROL lines:"
    cat "$tmp/sim.out" "$tmp/sim.err"
    exit 1
fi
[ "$(readlink -f "$tmp/at")" = "$(readlink -f "$at")" ] || fail "--port-link does not lead to $at"

out=$("$tool" status --port "$at" --json --time-scale 20 --timeout 60 2>"$tmp/status.err")
rc=$?
echo "status: $out"
[ "$rc" -eq 0 ] || fail "status exited $rc: $(cat "$tmp/status.err")"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "the output is not one line"
case "$out" in
    \{*\}) ;;
    *) fail "the output is not one JSON object" ;;
esac
# The simulator's defaults, as the component parsed them from its answers.
for want in '"State":1' '"StateName":"STATE_STANDBY"' '"MobileMessage":"初始化完成"' \
    '"MobileImem":"861234567890123"' '"MobileCimi":"460001234567890"' '"MobileUsim":1' \
    '"MobileMode":15' '"Mobile2GStatus":1' '"Mobile3GStatus":1' '"Mobile3GSignal":5' \
    '"MobileSmsCenter":"+8613800100500"'; do
    case "$out" in
        *"$want"*) ;;
        *) fail "status lacks $want" ;;
    esac
done

# A port that does not exist: the device cannot be opened, and the exit code (4, no device)
# and the fault say so.
out=$("$tool" status --port "$tmp/no-such-tty" --json --time-scale 20 --timeout 30 \
    2>"$tmp/missing.err")
rc=$?
echo "status of a missing port: $out"
[ "$rc" -eq 4 ] || fail "status of a missing port exited $rc, not 4"
case "$out" in
    *'"State":0'*'"MobileMessage":"无设备"'*'"PortFault":{'*'"fault":"not-found"'*) ;;
    *) fail "status of a missing port does not say not ready with 无设备 and the fault" ;;
esac
grep -q "is not there" "$tmp/missing.err" || fail "no reason on stderr: $(cat "$tmp/missing.err")"

[ "$failures" -eq 0 ] && rm -rf "$tmp"
exit $((failures > 0))
