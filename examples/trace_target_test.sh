#!/usr/bin/env bash
# Where the component's console traces go, as a host sees it: the C example host runs against
# the simulator with each value of TDCONNECT_TRACE, and its standard output, standard error and
# the trace file are checked.
#   trace_target_test.sh MODEMSIM EXAMPLE
set -uo pipefail
modemsim=$1
example=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run_host=$here/../tests/capi/run_c_host.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
ok() { echo "ok   $*"; }
bad() { echo "FAIL $*"; fails=$((fails + 1)); }
has() { grep -q "$2" "$1"; }

# One run with the variable set to $1 (unset when $1 is "-"); output in $work/<name>.*
run() {
    local name=$1 value=$2
    if [ "$value" = "-" ]; then
        env -u TDCONNECT_TRACE bash "$run_host" "$modemsim" "$example" 20 \
            >"$work/$name.out" 2>"$work/$name.err"
    else
        TDCONNECT_TRACE=$value bash "$run_host" "$modemsim" "$example" 20 \
            >"$work/$name.out" 2>"$work/$name.err"
    fi
    local rc=$?
    if [ $rc -eq 0 ] && has "$work/$name.out" "status: 初始化完成"; then
        ok "$name: the host reached standby"
    else
        bad "$name: the host did not reach standby (exit $rc)"
        cat "$work/$name.out" "$work/$name.err"
    fi
}

run off off
has "$work/off.out" "RunCommand:" && bad "off: traces on standard output" || ok "off: none on standard output"
has "$work/off.err" "RunCommand:" && bad "off: traces on standard error" || ok "off: none on standard error"

trace_file=$work/traces/component.log
run file "$trace_file"
if has "$trace_file" "^RunCommand:ate 0$" && has "$trace_file" "^ProcessModemString OK$"; then
    ok "file: the traces are in $trace_file"
else
    bad "file: no traces in $trace_file"
fi
has "$work/file.out" "RunCommand:" && bad "file: traces on standard output" || ok "file: none on standard output"
# Appended: a second run adds its traces after the first's.
lines_before=$(wc -l <"$trace_file")
run file2 "$trace_file"
[ "$(wc -l <"$trace_file")" -gt "$lines_before" ] && ok "file: a second run appends" ||
    bad "file: the second run did not append"

run stderr stderr
has "$work/stderr.err" "RunCommand:ate 0" && ok "stderr: traces on standard error" ||
    bad "stderr: no traces on standard error"
has "$work/stderr.out" "RunCommand:" && bad "stderr: traces on standard output" ||
    ok "stderr: none on standard output"

# The default, also for a value left empty: standard output.
for value in stdout ""; do
    run "stdout${value:+-$value}" "$value"
    has "$work/stdout${value:+-$value}.out" "RunCommand:ate 0" &&
        ok "'$value': traces on standard output" || bad "'$value': no traces on standard output"
done

# Left unset, the example host chooses standard error for them itself.
run unset -
has "$work/unset.err" "RunCommand:ate 0" && ok "unset: the example sends them to standard error" ||
    bad "unset: no traces on standard error"
has "$work/unset.out" "RunCommand:" && bad "unset: traces on standard output" ||
    ok "unset: none on standard output"

echo "trace target: $fails failure(s)"
[ $fails -eq 0 ]
