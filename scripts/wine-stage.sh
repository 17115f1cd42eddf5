#!/usr/bin/env bash
# The Windows stage: runs tdconnect.dll of the win32 build under Wine, in a 32-bit prefix of
# its own inside that build tree (never ~/.wine), with the modem simulator behind COM5.
#
#   wine-stage.sh [options] prefix       make the prefix once (idempotent, locked)
#   wine-stage.sh [options] exports      check the DLL's exports and imports (objdump -p)
#   wine-stage.sh [options] run CASE     one case of the Windows test host (see tdc_wine_host)
#   wine-stage.sh [options] all          prefix, exports and every case, one after the other
#
# Options: --win32 DIR (win32 build; default $TDC_WIN32_BUILD_DIR or build/win32),
#          --modemsim PATH (the native modemsim command), --pty-holder PATH (the native
#          tdc_pty_holder), --timeout S (per case, default 90).
#
# Every case gets its own foreground wineserver (a daemonised one takes the pty of the COM port
# as its controlling terminal and floods its log when the pty hangs up), its own simulator and
# its own scratch folder; all of them are stopped on every way out. Logs stay in
# $WIN32/wine-stage/logs/<case>/.
set -uo pipefail

SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE_DIR=$(dirname "$SCRIPT_DIR")
WIN32_DIR=${TDC_WIN32_BUILD_DIR:-$SOURCE_DIR/build/win32}
MODEMSIM=${TDC_MODEMSIM:-}
PTY_HOLDER=${TDC_PTY_HOLDER:-}
CASE_TIMEOUT=90
# The component's clock runs this much faster in the stage. Wine is slower than native code
# and every byte of the serial path crosses wineserver: at 5 the 1000 ms "ate 0" probe (200 ms
# real) and the SIM wait ran out on a loaded 2-core machine; at 2 they did not.
TIME_SCALE=${TDC_WINE_TIME_SCALE:-2}
COM_PORT=5
FILE_COM_PORT=6 # the serial-write case's link to a regular file

die() {
    echo "wine-stage: $*" >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case $1 in
    --win32) WIN32_DIR=$2; shift 2 ;;
    --modemsim) MODEMSIM=$2; shift 2 ;;
    --pty-holder) PTY_HOLDER=$2; shift 2 ;;
    --timeout) CASE_TIMEOUT=$2; shift 2 ;;
    --) shift; break ;;
    -*) die "unknown option $1" ;;
    *) break ;;
    esac
done
[ $# -ge 1 ] || die "usage: wine-stage.sh [--win32 DIR] [--modemsim PATH] prefix|exports|run CASE|all"
COMMAND=$1
shift

[ -d "$WIN32_DIR" ] || die "no win32 build at $WIN32_DIR (cmake --preset win32 && cmake --build --preset win32)"
WIN32_DIR=$(cd "$WIN32_DIR" && pwd)
STAGE_BIN=$WIN32_DIR/wine-stage
DLL=$WIN32_DIR/tdconnect.dll

export WINEPREFIX=$WIN32_DIR/wine32
export WINEARCH=win32
export WINEDEBUG=-all
# WinINet takes its proxy from these: the diagnosis must see a direct connection unless a case
# sets one.
unset http_proxy https_proxy ftp_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY FTP_PROXY \
    ALL_PROXY NO_PROXY
unset WINEDLLOVERRIDES WINESERVER WINELOADER

# ---- prefix ---------------------------------------------------------------------------------

READY_MARK=$WINEPREFIX/.tdc-prefix-ready
# Bumped whenever prefix_settings changes, so that an existing prefix gets the new settings.
PREFIX_SETTINGS=2

# Waits (bounded) until no wineserver of this prefix is left.
wait_server_gone() {
    timeout -k 5 60 wineserver -w >/dev/null 2>&1 || true
}

prefix_settings() {
    local log=$1
    # Hidden top-level windows need a graphics driver; the null driver needs no display.
    timeout -k 10 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$log" 2>&1 &&
        # A crash prints its backtrace and ends the program instead of waiting on a dialog.
        timeout -k 10 120 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog \
            /t REG_DWORD /d 0 /f >>"$log" 2>&1
}

make_prefix() {
    [ -f "$READY_MARK" ] && [ "$(cat "$READY_MARK")" = "$PREFIX_SETTINGS" ] && return 0
    local log=$WIN32_DIR/wine-prefix.log
    : >"$log"
    if [ ! -f "$READY_MARK" ]; then
        echo "wine-stage: making the prefix $WINEPREFIX"
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        # The mono and gecko installers are not wanted (no prompt, no download).
        if ! WINEDLLOVERRIDES="mscoree,mshtml=" timeout -k 10 240 wineboot -i >>"$log" 2>&1; then
            echo "wine-stage: wineboot failed, see $log" >&2
            timeout -k 5 20 wineserver -k >/dev/null 2>&1
            return 1
        fi
        wait_server_gone
    fi
    if ! prefix_settings "$log"; then
        echo "wine-stage: the prefix settings failed, see $log" >&2
        timeout -k 5 20 wineserver -k >/dev/null 2>&1
        return 1
    fi
    wait_server_gone
    echo "$PREFIX_SETTINGS" >"$READY_MARK"
    echo "wine-stage: prefix ready"
}

prefix_locked() {
    mkdir -p "$WIN32_DIR"
    (
        flock -w 300 9 || die "could not lock $WIN32_DIR/wine32.lock"
        make_prefix
    ) 9>"$WIN32_DIR/wine32.lock"
}

# ---- exports --------------------------------------------------------------------------------

check_exports() {
    [ -f "$DLL" ] || die "no $DLL"
    local dump fails=0
    dump=$(i686-w64-mingw32-objdump -p "$DLL") || die "objdump failed on $DLL"
    ok() { echo "ok   $*"; }
    bad() { echo "FAIL $*"; fails=$((fails + 1)); }
    if grep -q 'file format pei-i386' <<<"$dump" && grep -q '^Magic.*010b.*(PE32)' <<<"$dump"; then
        ok "PE32 i386 DLL"
    else
        bad "not a 32-bit i386 PE file: $(grep -m1 'file format' <<<"$dump")"
    fi
    # The export table rows look like "[   0] CreateConnectInterFace".
    local names
    names=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
    if grep -qx 'CreateConnectInterFace' <<<"$names"; then
        ok "export CreateConnectInterFace, undecorated"
    else
        bad "CreateConnectInterFace is not exported under exactly that name: $(echo "$names" | grep -i createconnect)"
    fi
    local sym
    for sym in _ZN17INormalConnectionC1Ev _ZN17INormalConnectionC1ERKS_ _ZN17INormalConnectionD0Ev \
        _ZN17INormalConnectionD1Ev _ZTV17INormalConnection _ZTI17INormalConnection; do
        if grep -qx "$sym" <<<"$names"; then
            ok "export $sym ($(echo "$sym" | c++filt))"
        else
            bad "INormalConnection export $sym ($(echo "$sym" | c++filt)) missing"
        fi
    done
    if grep -q '^_ZTV12TTdConnection\|^_ZN12TTdConnection' <<<"$names"; then
        bad "TTdConnection is exported"
    else
        ok "TTdConnection not exported"
    fi
    # Only system DLLs: no libgcc_s, libstdc++, libwinpthread beside it.
    local imports
    imports=$(echo "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    local dllname system_ok=1
    for dllname in $imports; do
        case $dllname in
        kernel32.dll | user32.dll | advapi32.dll | msvcrt.dll | rasapi32.dll | iphlpapi.dll | \
            wininet.dll | ws2_32.dll | winmm.dll | setupapi.dll | shell32.dll | ole32.dll | \
            gdi32.dll | cfgmgr32.dll | version.dll | api-ms-win-*) ;;
        *) system_ok=0; bad "imports non-system DLL $dllname" ;;
        esac
    done
    [ $system_ok -eq 1 ] && ok "imports only system DLLs: $(echo $imports)"
    # The stand-in must serve every RAS function the DLL imports, or it would not load.
    local standin=$STAGE_BIN/rasapi32.dll ras_imports standin_exports fn missing=""
    ras_imports=$(awk 'tolower($0) ~ /dll name: rasapi32\.dll/ { on = 1; next }
                       on && /^$/ { on = 0 } on && NF >= 3 && $1 != "vma:" { print $3 }' <<<"$dump")
    if [ -f "$standin" ]; then
        standin_exports=$(i686-w64-mingw32-objdump -p "$standin" |
            sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
        for fn in $ras_imports; do
            grep -qx "$fn" <<<"$standin_exports" || missing+=" $fn"
        done
        if [ -z "$ras_imports" ]; then
            bad "the DLL imports nothing from rasapi32.dll"
        elif [ -z "$missing" ]; then
            ok "the stand-in rasapi32 exports every RAS import: $(echo $ras_imports)"
        else
            bad "the stand-in rasapi32 lacks$missing"
        fi
    else
        bad "no stand-in $standin"
    fi
    if grep -q 'Resource Directory' <<<"$dump"; then
        ok "has a resource section"
    else
        bad "no resource section (version resource)"
    fi
    echo "exports: $fails failure(s)"
    [ $fails -eq 0 ]
}

# ---- one case -------------------------------------------------------------------------------

SERVER_PID=
SIM_PID=
HOLDER_PID=
CASE_DIR=

cleanup() {
    local rc=$?
    set +e
    if [ -n "$SERVER_PID" ]; then
        # Ends every Wine process of the prefix, then the server itself.
        timeout -k 2 10 wineserver -k >/dev/null 2>&1
        kill "$SERVER_PID" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$SERVER_PID" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$SERVER_PID" 2>/dev/null
        wait "$SERVER_PID" 2>/dev/null
    fi
    if [ -n "$SIM_PID" ]; then
        exec 8>&-
        kill "$SIM_PID" 2>/dev/null
        for _ in $(seq 30); do kill -0 "$SIM_PID" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$SIM_PID" 2>/dev/null
        wait "$SIM_PID" 2>/dev/null
    fi
    if [ -n "$HOLDER_PID" ]; then
        kill "$HOLDER_PID" 2>/dev/null
        wait "$HOLDER_PID" 2>/dev/null
    fi
    rm -f "$WINEPREFIX/dosdevices/com$COM_PORT" "$WINEPREFIX/dosdevices/com$FILE_COM_PORT"
    exit $rc
}

# Waits up to $2 seconds for the file $1 to contain a line matching $3.
wait_line() {
    local file=$1 limit=$2 pattern=$3 i
    for ((i = 0; i < limit * 10; i++)); do
        grep -q "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# True when the socket of this prefix's server exists. Its folder is /tmp/.wine-<uid>, or on
# Debian a private /tmp/wine-XXXXXX named in $WINEPREFIX/wineserver.
server_listening() {
    local id dir dirs
    id=$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
    dirs=("/tmp/.wine-$(id -u)")
    if [ -f "$WINEPREFIX/wineserver" ]; then
        dirs+=("/tmp/$(cat "$WINEPREFIX/wineserver")")
    fi
    for dir in "${dirs[@]}"; do
        [ -S "$dir/server-$id/socket" ] && return 0
    done
    return 1
}

start_server() {
    timeout -k 5 30 wineserver -k >/dev/null 2>&1 # a leftover of an aborted run
    wait_server_gone
    wineserver -f -p5 2>"$CASE_DIR/wineserver.log" &
    SERVER_PID=$!
    # A wine started before the socket exists would start a second, daemonised server.
    local i
    for ((i = 0; i < 200; i++)); do
        kill -0 "$SERVER_PID" 2>/dev/null || die "wineserver exited at once, see $CASE_DIR/wineserver.log"
        server_listening && return 0
        sleep 0.05
    done
    die "wineserver did not open its socket within 10 s"
}

start_simulator() {
    [ -n "$MODEMSIM" ] || MODEMSIM=$SOURCE_DIR/build/native/tools/modemsim/modemsim
    [ -x "$MODEMSIM" ] || die "no modemsim command at $MODEMSIM (build the native tree)"
    # The simulator ends when its stdin closes: this script holds the only writer (fd 8, not
    # passed to wine), so even a killed run leaves no simulator behind.
    rm -f "$CASE_DIR/modemsim.stdin"
    mkfifo "$CASE_DIR/modemsim.stdin"
    "$MODEMSIM" "$@" <"$CASE_DIR/modemsim.stdin" >"$CASE_DIR/modemsim.out" 2>"$CASE_DIR/modemsim.log" &
    SIM_PID=$!
    exec 8>"$CASE_DIR/modemsim.stdin"
    wait_line "$CASE_DIR/modemsim.out" 20 '^CONTROL ' || {
        cat "$CASE_DIR/modemsim.log" >&2
        die "the simulator did not start"
    }
    SIM_AT=$(sed -n 's/^AT //p' "$CASE_DIR/modemsim.out" | head -1)
    SIM_DATA=$(sed -n 's/^DATA //p' "$CASE_DIR/modemsim.out" | head -1)
    SIM_CONTROL=$(sed -n 's/^CONTROL //p' "$CASE_DIR/modemsim.out" | head -1)
    [ -e "$SIM_AT" ] || die "the simulator's AT tty $SIM_AT does not exist"
}

# The far end that stops reading: a pty of tdc_pty_holder, which drains it when the case
# creates "drain" in the case folder.
start_pty_holder() {
    [ -n "$PTY_HOLDER" ] || PTY_HOLDER=$SOURCE_DIR/build/native/tests/win32/tdc_pty_holder
    [ -x "$PTY_HOLDER" ] || die "no tdc_pty_holder at $PTY_HOLDER (build the native tree)"
    "$PTY_HOLDER" "$CASE_DIR" >"$CASE_DIR/holder.out" 2>"$CASE_DIR/holder.log" 8>&- &
    HOLDER_PID=$!
    wait_line "$CASE_DIR/holder.out" 20 '^PTY ' || die "tdc_pty_holder did not start"
    SIM_AT=$(sed -n 's/^PTY //p' "$CASE_DIR/holder.out" | head -1)
}

link_com_port() {
    ln -sfn "$SIM_AT" "$WINEPREFIX/dosdevices/com$COM_PORT"
    # The key is rebuilt at every wineserver start, so it is added after the start.
    timeout -k 5 60 wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\Serial$((COM_PORT - 1))" \
        /d "COM$COM_PORT" /f >>"$CASE_DIR/wine-reg.log" 2>&1 8>&- ||
        die "could not register COM$COM_PORT under SERIALCOMM"
}

# What a case needs, from tests/win32/cases.txt: "sim" (the simulator behind COM5),
# "standin" (the stand-in rasapi32).
CASES_FILE=$SOURCE_DIR/tests/win32/cases.txt
case_names() {
    sed -n 's/^\([a-z][a-z0-9-]*\).*/\1/p' "$CASES_FILE"
}
case_needs() {
    awk -v name="$1" '$1 == name { $1 = ""; print; found = 1 } END { exit !found }' "$CASES_FILE"
}

run_case() {
    local name=$1
    [ -f "$DLL" ] || die "no $DLL"
    local needs host=$STAGE_BIN/tdc_wine_host.exe token
    needs=$(case_needs "$name") || die "unknown case $name (see $CASES_FILE)"
    for token in $needs; do
        case $token in host=*) host=$WIN32_DIR/${token#host=} ;; esac
    done
    [ -f "$host" ] || die "no $host in the win32 build"
    prefix_locked || die "no prefix"
    CASE_DIR=$WIN32_DIR/wine-stage/logs/$name
    rm -rf "$CASE_DIR"
    mkdir -p "$CASE_DIR"
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    start_server
    local env=(TDCONNECT_TIME_SCALE="$TIME_SCALE" TDC_DLL_PATH="$(winepath_of "$DLL")"
        TDC_CASE_DIR="$(winepath_of "$CASE_DIR")" TDC_WINESERVER_PID="$SERVER_PID"
        TDCONNECT_LOG_FILE="$(winepath_of "$CASE_DIR/tdconnect.log")")
    if [[ " $needs " == *" sim "* ]]; then
        start_simulator
        link_com_port
        env+=(TDCONNECT_MODEM_PORT="COM$COM_PORT" TDCONNECT_MODEM_NAME="TD Test Modem"
            TDC_SIM_CONTROL="$SIM_CONTROL")
    fi
    if [[ " $needs " == *" stuckpty "* ]]; then
        start_pty_holder
        link_com_port
        # COM6 names a regular file: a port that is no serial device, never to be written.
        printf 'notes of the case\n' >"$CASE_DIR/notes.txt"
        ln -sfn "$CASE_DIR/notes.txt" "$WINEPREFIX/dosdevices/com$FILE_COM_PORT"
        host=$STAGE_BIN/tdc_wine_serial.exe
    fi
    if [[ " $needs " == *" standin "* ]]; then
        env+=(WINEDLLOVERRIDES="rasapi32=n")
    fi
    if [[ " $needs " == *" proxy "* ]]; then
        # Only read as a setting by the diagnosis; nothing listens there.
        env+=(http_proxy="http://127.0.0.1:3128")
    fi
    echo "wine-stage: case $name (time scale $TIME_SCALE, logs in $CASE_DIR)"
    local rc=0
    env "${env[@]}" timeout -k 5 "$CASE_TIMEOUT" wine "$host" "$name" \
        2>"$CASE_DIR/wine.stderr" 8>&- | tee "$CASE_DIR/host.out" 8>&-
    rc=${PIPESTATUS[0]}
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        echo "FAIL case $name did not finish within ${CASE_TIMEOUT}s"
    fi
    if [ "$rc" -ne 0 ]; then
        echo "--- last lines of $CASE_DIR/wine.stderr:"
        tail -n 30 "$CASE_DIR/wine.stderr"
        echo "--- simulator log: $CASE_DIR/modemsim.log, component log: $CASE_DIR/tdconnect.log"
    fi
    if [ -s "$CASE_DIR/wineserver.log" ] && [ "$(wc -l <"$CASE_DIR/wineserver.log")" -gt 200 ]; then
        echo "FAIL wineserver log has $(wc -l <"$CASE_DIR/wineserver.log") lines (flooded)"
        rc=1
    fi
    return "$rc"
}

# The Windows path of a Unix path (Z: maps the root in every prefix).
winepath_of() {
    echo "Z:${1//\//\\}"
}

case $COMMAND in
prefix) prefix_locked ;;
exports) check_exports ;;
run)
    [ $# -ge 1 ] || die "run needs a case name"
    run_case "$1"
    ;;
all)
    prefix_locked || exit 1
    check_exports
    fails=$?
    for c in $(case_names); do
        "$0" --win32 "$WIN32_DIR" ${MODEMSIM:+--modemsim "$MODEMSIM"} \
            ${PTY_HOLDER:+--pty-holder "$PTY_HOLDER"} run "$c" || fails=$((fails + 1))
    done
    exit $((fails > 0))
    ;;
*) die "unknown command $COMMAND" ;;
esac
