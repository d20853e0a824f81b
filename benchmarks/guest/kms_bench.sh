#!/bin/busybox sh
# kms_bench.sh FRAMES DEMO_FRAMES: the KMS present-loop benchmark inside
# the test VM, one program after the other in one boot. Debian's kmscube
# (single-sampled, then with 4x multisampling as the engine asks for) and
# kms_present_loop each present FRAMES frames with kms_shim.so preloaded,
# which times them from the first frame on the screen to the last; then
# the demo measures DEMO_FRAMES frames at 640x480 on the fbdev-copy path
# and on the KMS path. Each run is framed by "QEL-BENCH: begin NAME" and
# "QEL-BENCH: end NAME STATUS".
frames=${1:-300}
demo=${2:-6}
shim=/qel/lib/kms_shim.so

run() {
    name=$1
    shift
    echo "QEL-BENCH: begin $name"
    "$@" 2>&1
    echo "QEL-BENCH: end $name $?"
}

cd /qel/kms_present_loop || exit 1
# kmscube stops at the first input on its standard input: give it one that
# never has any.
mkfifo /tmp/no-input
run kmscube env LD_PRELOAD=$shim /usr/bin/kmscube -c "$frames" <>/tmp/no-input
run kmscube-msaa env LD_PRELOAD=$shim /usr/bin/kmscube -c "$frames" -s 4 <>/tmp/no-input
run engine env LD_PRELOAD=$shim QEL_DISPLAY=kms ./kms_present_loop "$frames"
cd /qel/sparkwell || exit 1
run demo-fbdev env QEL_DISPLAY=fbdev ./sparkwell -f 2 "$demo" -fr 25 -w 640 -h 480 --fps
run demo-kms env LD_PRELOAD=$shim QEL_DISPLAY=kms ./sparkwell -f 2 "$demo" -fr 25 -w 640 -h 480 --fps
