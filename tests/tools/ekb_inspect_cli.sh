#!/usr/bin/env bash
# ekb_inspect_cli.sh PROGRAM: the inspector's command line, exit codes and
# output for an empty scene, one with an extension block, a missing file and
# a file that is no scene.
set -u
# The tool runs on the Mesa driver, whose kept allocations LeakSanitizer
# would report at exit in the sanitizer build.
export ASAN_OPTIONS=detect_leaks=0
prog=$1
fail=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$prog" >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || { echo "FAIL: no arguments (rc $rc)"; fail=1; }
"$prog" x.EKB --search >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || { echo "FAIL: --search without a path (rc $rc)"; fail=1; }

# Header, id "e", name "n", ten empty sections.
printf 'OLK_EKB\x04\x20\x00\x00\x01\x00\x00\x00e\x01\x00\x00\x00n' >"$dir/empty.EKB"
head -c 40 /dev/zero >>"$dir/empty.EKB"
out=$("$prog" "$dir/empty.EKB" --search a b); rc=$?
want=$(printf 'scene "e" "n"\ntree')
if [ $rc -ne 0 ] || [ "$out" != "$want" ]; then echo "FAIL: empty scene (rc $rc): $out"; fail=1; fi

# The same scene with an extension block: an unknown record and the up axis.
cp "$dir/empty.EKB" "$dir/extended.EKB"
printf 'QELEXT\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00ABCD\x02\x00\x00\x00xyUPAX\x04\x00\x00\x00\x01\x00\x00\x00' \
  >>"$dir/extended.EKB"
out=$("$prog" "$dir/extended.EKB"); rc=$?
want=$(printf 'scene "e" "n"\ntree\nextensions version 1 records 2\n  ABCD 2\n  UPAX 4 up +Z')
if [ $rc -ne 0 ] || [ "$out" != "$want" ]; then echo "FAIL: extended scene (rc $rc): $out"; fail=1; fi

out=$("$prog" "$dir/missing.EKB"); rc=$?
case "$out" in
  "Proxy could not load the SCENE asset: 'missing.EKB'"*) ;;
  *) echo "FAIL: missing file: $out"; fail=1 ;;
esac
[ $rc -eq 1 ] || { echo "FAIL: missing file (rc $rc)"; fail=1; }

printf 'not a scene' >"$dir/bad.EKB"
out=$("$prog" "$dir/bad.EKB"); rc=$?
case "$out" in
  *"  EKBLoader: File was not an EKB file"*) ;;
  *) echo "FAIL: bad file: $out"; fail=1 ;;
esac
[ $rc -eq 1 ] || { echo "FAIL: bad file (rc $rc)"; fail=1; }
exit $fail
