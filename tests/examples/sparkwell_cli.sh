#!/usr/bin/env bash
# sparkwell_cli.sh PROGRAM: the demo's command line as a user meets it.
set -u
prog=$1
fail=0
expect_usage() {
  out=$("$prog" "$@"); rc=$?
  want=$(printf 'Usage: %s [OPTION]' "$prog"; cat "$(dirname "$0")/usage.txt")
  if [ $rc -ne 1 ] || [ "$out" != "$want" ]; then echo "FAIL: $* (rc $rc)"; fail=1; fi
}
expect_usage --help
expect_usage -r
expect_usage -w 0
"$prog" -w 640x -rotated -f 1 1 >/dev/null; rc=$?
[ $rc -eq 0 ] || { echo "FAIL: -w 640x -rotated (rc $rc)"; fail=1; }
exit $fail
