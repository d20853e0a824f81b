#!/usr/bin/env bash
# sparkwell_cli.sh BOARD HEADLESS: the demo's two programs as a user meets
# them on the command line.
set -u
# Under AddressSanitizer, Mesa's own allocations would fail every exit.
export ASAN_OPTIONS=detect_leaks=0
board=$1
headless=$2
here=$(cd "$(dirname "$0")" && pwd)
fail=0
failed() { echo "FAIL: $*"; fail=1; }

usage_of() { printf 'Usage: %s [OPTION]' "$1"; cat "$here/usage.txt"; }
expect_usage() { # PROGRAM EXTRA_TEXT ARGS...
  local prog=$1 extra=$2; shift 2
  out=$("$prog" "$@"); rc=$?
  want=$(usage_of "$prog"; printf '%s' "$extra")
  [ $rc -eq 1 ] && [ "$out" == "$want" ] || failed "$(basename "$prog") $* (rc $rc)"
}
expect_usage "$board" "" --help
expect_usage "$board" "" -r
expect_usage "$board" "" -w 0
headless_text=$'Headless options:\n           --screenshot FILE     Write the last presented frame to FILE as a PNG\n           --capture DIR         Write every presented frame as DIR/frame-NNNNN.png'
expect_usage "$headless" "$headless_text" --help
expect_usage "$headless" "$headless_text" -f 1 2 --screenshot

# Without a framebuffer the board program says so and fails.
if [ ! -e /dev/fb0 ]; then
  out=$("$board" -f 1 2); rc=$?
  [ $rc -ne 0 ] && [ "$out" == "Error: cannot open framebuffer device" ] || failed "board without /dev/fb0: rc $rc, '$out'"
fi

# A window of 100 frames at a fixed rate: one line per frame, nothing else.
out=$("$headless" -f 1 100 -fr 25); rc=$?
[ $rc -eq 0 ] && [ "$out" == "$(seq -f 'Frame %g' 1 100)" ] || failed "-f 1 100 -fr 25 (rc $rc)"

# With --fps the window ends with its rate.
out=$("$headless" -qvga --fps -f 1 5 -fr 25); rc=$?
[ $rc -eq 0 ] && [ "$(head -n 5 <<<"$out")" == "$(seq -f 'Frame %g' 1 5)" ] &&
  grep -qxE '[0-9]+\.[0-9]{3} fps' <<<"$(tail -n +6 <<<"$out")" || failed "--fps -f 1 5 (rc $rc): $out"

# --fps alone reports every frame; the first interval is empty.
first=$(timeout -s KILL 120 "$headless" --fps | head -n 1)
[ "$first" == "Frame 1: inf fps" ] || failed "--fps first line: '$first'"

# Options after the size still count; a screenshot lands where the user
# asked, relative to where the program was started.
work=$(mktemp -d)
(cd "$work" && "$headless" -w 640x -rotated -f 1 1 --screenshot shot.png >/dev/null); rc=$?
[ $rc -eq 0 ] && [ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' ')" == "89504e470d0a1a0a" ] ||
  failed "screenshot relative to the working directory (rc $rc)"
(cd "$work" && "$headless" -qvga -f 1 1 --screenshot no/such/dir/shot.png >out.txt); rc=$?
[ $rc -eq 1 ] && grep -q "^Can not write frame to $work/no/such/dir/shot.png$" "$work/out.txt" || failed "unwritable screenshot (rc $rc)"
rm -rf "$work"
exit $fail
