#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, ASan, UBSan) and runs each for a
# given time.
#
#   scripts/fuzz.sh [SECONDS] [HARNESS...]   each harness SECONDS (default 60),
#                                            new inputs kept in fuzz-corpus/HARNESS
#   scripts/fuzz.sh --ci                     every harness 10 s from its seeds and
#                                            fuzzing/regressions, keeping nothing
#                                            (what scripts/test.sh runs)
#
# Harnesses: ekb_scene_fuzzer texture2d_fuzzer descriptor_fuzzer font_fuzzer
# bitmap_png_fuzzer bitmap_jpeg_fuzzer bitmap_pkm_fuzzer (all by default).
# Fails when any harness reports a crash, a sanitizer error, a leak, an
# object left alive, a timeout or running out of memory; the input that did
# it is written to fuzz-corpus/artifacts/. Executions per run are appended
# to fuzz-corpus/executions.log. QEL_FUZZ_JOBS sets the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=0
if [ "${1:-}" = "--ci" ]; then
  ci=1
  shift
fi
seconds=60
if [ $ci -eq 1 ]; then
  seconds=10
elif [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(ekb_scene_fuzzer texture2d_fuzzer descriptor_fuzzer font_fuzzer bitmap_png_fuzzer bitmap_jpeg_fuzzer
             bitmap_pkm_fuzzer)
fi

bash scripts/setup.sh
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DQEL_BUILD_FUZZERS=ON -DQEL_BUILD_TESTS=OFF \
  -DQEL_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${QEL_FUZZ_JOBS:-$(nproc)}" --target make_fuzz_seeds "${harnesses[@]}"

seeds=$build/seeds
rm -rf "$seeds"
"$build/fuzzing/make_fuzz_seeds" "$seeds"

if [ $ci -eq 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  corpora=$work/corpus
  artifacts=$work/artifacts
  record=/dev/null
else
  corpora=fuzz-corpus
  artifacts=fuzz-corpus/artifacts
  record=fuzz-corpus/executions.log
fi
mkdir -p "$corpora" "$artifacts" "$build/logs"

dictionary_of() {
  case $1 in
    ekb_scene_fuzzer) echo fuzzing/ekb.dict ;;
    descriptor_fuzzer) echo fuzzing/descriptor.dict ;;
    font_fuzzer) echo fuzzing/fonts.dict ;;
    *) echo fuzzing/images.dict ;;
  esac
}

export UBSAN_OPTIONS=print_stacktrace=1
# The harnesses compile shaders by the thousand: Mesa's disk cache would
# grow with them and make a run depend on what earlier runs left behind.
# One CI run met a use-after-free inside Mesa's linker (allocated, freed
# and read in swrast_dri.so) that longer runs did not repeat; without the
# cache, no run depends on another.
export MESA_SHADER_CACHE_DISABLE=true
failed=()
total=0
for h in "${harnesses[@]}"; do
  mkdir -p "$corpora/$h"
  log=$build/logs/$h.log
  status=0
  # The first folder receives new inputs; the seeds and the inputs of past
  # findings are read only.
  inputs=("$corpora/$h" "$seeds/$h")
  [ ! -d "fuzzing/regressions/$h" ] || inputs+=("fuzzing/regressions/$h")
  "$build/fuzzing/$h" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$(dictionary_of "$h")" -artifact_prefix="$artifacts/$h-" "${inputs[@]}" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  # Reports that must fail the run even if the exit status were lost.
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|QEL fuzz check failed" "$log"; then
    [ $status -ne 0 ] || status=1
  fi
  if [ $status -ne 0 ]; then
    failed+=("$h")
    echo "fuzz: $h FAILED (exit $status); log $log:"
    grep -E -A30 "ERROR:|runtime error:|QEL fuzz check failed" "$log" | head -n 60 || tail -n 40 "$log"
  else
    echo "fuzz: $h ok: ${runs:-0} executions in ${seconds} s (${rate:-0}/s)"
  fi
  total=$((total + ${runs:-0}))
  echo "$(date -u +%Y-%m-%dT%H:%M:%SZ) $h seconds=$seconds executions=${runs:-0} status=$status" >>"$record"
done
echo "fuzz: ${total} executions in all"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
