#!/bin/busybox sh
# touch_run.sh ARGS...: starts touch_replay (a uinput multitouch panel) and,
# once its panel exists, pointer with ARGS, in its place, so that init's
# words reach pointer.
cd /qel/touch_replay || exit 1
./touch_replay >/tmp/touch_replay.log 2>&1 &
for try in $(seq 100); do
    grep -q ready /tmp/touch_replay.log 2>/dev/null && break
    usleep 100000
done
echo "QEL-TOUCH: $(cat /tmp/touch_replay.log)"
cd /qel/pointer || exit 1
exec ./pointer "$@"
