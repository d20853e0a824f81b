#!/bin/busybox sh
# rotations_run.sh ROTATION PROGRAM ARGS... [+ ROTATION PROGRAM ARGS...]...:
# runs each /qel/PROGRAM/PROGRAM with its ARGS in turn, in one boot, with
# QEL_DISPLAY_ROTATION set to its ROTATION. Each run begins with the line
# "QEL-ROTATION: ROTATION" and ends with "QEL-ROTATION: exit STATUS".
run() {
    rotation=$1 name=$2
    shift 2
    echo "QEL-ROTATION: $rotation"
    (cd "/qel/$name" && QEL_DISPLAY_ROTATION=$rotation "./$name" "$@")
    echo "QEL-ROTATION: exit $?"
}
group=
for word in "$@"; do
    if [ "$word" = + ]; then
        run $group
        group=
    else
        group="$group $word"
    fi
done
[ -n "$group" ] && run $group
