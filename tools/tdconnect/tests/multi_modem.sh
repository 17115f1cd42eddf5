#!/bin/bash
# Two simulated modems in one host: `tdconnect ports` lists both with the value of --modem that
# selects each, and `tdconnect status --modem VALUE` opens the modem it names. The simulators
# run in `tdconnect sim` processes; the second reports a weaker signal (rssi 9), so
# that the status tells which modem was opened.
# Usage: multi_modem.sh <tdconnect program>
set -u
tool=$1
base=${TDC_TEST_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$base"
tmp=$(mktemp -d "$base/tool-multi.XXXXXX")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each simulator runs until its input ends: a fifo held open is that input.
mkfifo "$tmp/in1" "$tmp/in2"
"$tool" sim --port-link "$tmp/at1" --data-link "$tmp/data1" --mode 15 <"$tmp/in1" \
    >"$tmp/sim1.out" 2>"$tmp/sim1.err" &
sim1_pid=$!
exec 3>"$tmp/in1"
"$tool" sim --port-link "$tmp/at2" --data-link "$tmp/data2" --rssi 9 <"$tmp/in2" \
    >"$tmp/sim2.out" 2>"$tmp/sim2.err" &
sim2_pid=$!
exec 4>"$tmp/in2"
stop_sims() {
    exec 3>&- 4>&-
    wait "$sim1_pid" "$sim2_pid" 2>/dev/null
}
trap stop_sims EXIT

for n in 1 2; do
    for _ in $(seq 1 100); do
        grep -q '^CONTROL ' "$tmp/sim$n.out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^CONTROL ' "$tmp/sim$n.out" || { echo "FAIL: simulator $n did not start"; exit 1; }
done

export TDCONNECT_MODEM_PORT="$tmp/at1" TDCONNECT_MODEM_DATA_PORT="$tmp/data1"
export TDCONNECT_MODEM_NAME="Bench Modem"
export TDCONNECT_MODEM2_PORT="$tmp/at2" TDCONNECT_MODEM2_DATA_PORT="$tmp/data2"
export TDCONNECT_MODEM2_NAME="Bench Modem"

out=$("$tool" ports --sysfs "$tmp/no-sysfs" 2>&1)
echo "$out"
printf '%s\n' "$out" | grep -qF "modem 1: \"Bench Modem\" (the default)  --modem $tmp/at1" ||
    fail "ports does not show the first modem with its --modem value"
printf '%s\n' "$out" | grep -qF "modem 2: \"Bench Modem #2\"  --modem $tmp/at2" ||
    fail "ports does not show the second modem under its own name with its --modem value"
printf '%s\n' "$out" | grep -qF "AT $tmp/at2 (COM3), data $tmp/data2 (COM4)" ||
    fail "ports does not show the second modem's ports"
json=$("$tool" ports --sysfs "$tmp/no-sysfs" --json)
case "$json" in
    *'"modems":[{"select":"'"$tmp/at1"'"'*'{"select":"'"$tmp/at2"'","name":"Bench Modem #2"'*) ;;
    *) fail "ports --json lacks the two modems: $json" ;;
esac

# Each value kind that ports shows or the user knows selects the second modem, its number in
# the list included.
for value in "$tmp/at2" COM3 "Bench Modem #2" 2; do
    out=$("$tool" status --modem "$value" --json --time-scale 20 --timeout 60 \
        2>"$tmp/status.err")
    rc=$?
    echo "status --modem $value: $out"
    [ "$rc" -eq 0 ] || fail "status --modem $value exited $rc: $(cat "$tmp/status.err")"
    case "$out" in
        *'"Mobile3GSignal":2'*) ;;
        *) fail "status --modem $value did not open the second modem" ;;
    esac
done
# Without --modem the first modem, as always.
out=$("$tool" status --json --time-scale 20 --timeout 60 2>"$tmp/status.err")
case "$out" in
    *'"Mobile3GSignal":5'*) ;;
    *) fail "status without --modem did not open the first modem: $out" ;;
esac

# A value that fits no modem: no device, and the fault names the selection.
out=$("$tool" status --modem "no such modem" --json --time-scale 20 --timeout 30 \
    2>"$tmp/none.err")
rc=$?
echo "status --modem 'no such modem': $out"
[ "$rc" -eq 4 ] || fail "status with a selection that fits nothing exited $rc, not 4"
grep -q "no modem fits" "$tmp/none.err" || fail "stderr does not say so: $(cat "$tmp/none.err")"

[ "$failures" -eq 0 ] && rm -rf "$tmp"
exit $((failures > 0))
