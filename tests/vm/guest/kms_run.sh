#!/bin/busybox sh
# kms_run.sh [-SIGNAL] PROGRAM ARGS...: runs /qel/PROGRAM/PROGRAM with
# ARGS in the test VM with the text console on the screen, to show that a
# program on the KMS path gives the console back. Binds the console to the
# framebuffer again (init detaches it), writes a line on it, runs the
# program (passing SIGTERM on to it as SIGNAL, TERM unless named), then
# writes a second line, which the console shows only if it was given back,
# and reports "QEL-KMS: exit STATUS".
signal=TERM
case $1 in
-*) signal=${1#-}; shift ;;
esac
for bind in /sys/class/vtconsole/vtcon*/bind; do
    echo 1 >"$bind" 2>/dev/null
done
printf '\033[2J\033[HQEL console before\n' >/dev/tty1

cd "/qel/$1" || exit 1
program=./$1
shift
"$program" "$@" &
child=$!
trap 'kill -$signal $child' TERM
wait $child
status=$?
# A trapped signal ends the first wait early.
while kill -0 $child 2>/dev/null; do
    wait $child
    status=$?
done
printf 'QEL console after\n' >/dev/tty1
echo "QEL-KMS: exit $status"
exit $status
