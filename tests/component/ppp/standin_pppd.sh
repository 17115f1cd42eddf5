#!/bin/sh
# Stands in for pppd where the kernel has no PPP: keeps what it was started with (its
# arguments, whether its standard input is a tty, the options file it was handed), plays the
# notices pppd logs as a link comes up, and ends as pppd does when it is told to stop (exit 5).
out=$STANDIN_PPPD_DIR
printf '%s\n' "$@" > "$out/args"
if [ -t 0 ]; then echo tty > "$out/stdin"; else echo other > "$out/stdin"; fi
prev=
for arg in "$@"; do
    [ "$prev" = file ] && cat "$arg" > "$out/options"
    prev=$arg
done
trap 'echo "Terminating on signal 15" >&2; echo stopped > "$out/end"; exit 5' TERM
echo "Using interface ppp7" >&2
echo "Connect: ppp7 <--> /dev/pts/0" >&2
echo "local  IP address 10.64.64.64" >&2
echo "remote IP address 10.112.112.112" >&2
echo "primary   DNS address 211.136.17.107" >&2
echo "secondary DNS address 211.136.20.203" >&2
while :; do sleep 0.05; done
