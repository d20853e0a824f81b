#!/usr/bin/env bash
# Sets up, makes a release build and runs the benchmarks: all of them, or
# those named; then prints one table of every comparison whose benchmarks
# ran: the engine's figure, its reference, the ratio and the goal.
#
# scripts/bench.sh [-r REPETITIONS] [-b DIR] [NAME...]   e.g. scripts/bench.sh -r 5 framebuffer_copy_bench
#
# -b DIR runs the benchmark programs already built in DIR (another build's
# benchmarks folder, to compare two versions on one machine) instead of
# making the release build.
#
# Each program runs REPETITIONS times (3 by default) and the table takes the
# best of them, times and counters alike: on a shared machine the best run
# is the one least disturbed. The engine and its reference always come from
# the same run of the same program.
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=3
binaries=""
while [ $# -gt 0 ]; do
  case "$1" in
    -r) repetitions=$2; shift 2 ;;
    -b) binaries=$2; shift 2 ;;
    *) break ;;
  esac
done
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in benchmarks/*.cpp; do
    name=$(basename "$src" .cpp)
    # The soak is a long run of its own (scripts/soak.sh), not a benchmark.
    [ "$name" = sparkwell_soak ] || names+=("$name")
  done
fi
if [ -z "$binaries" ]; then
  bash scripts/setup.sh
  # Only the benchmarks and what they run: the release build of the rest
  # is not what they measure.
  cmake -S . -B build-release -DQEL_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF \
    -DQEL_VM_TESTS=OFF >/dev/null
  cmake --build build-release -j"$(nproc)" --target "${names[@]}"
  binaries=build-release/benchmarks
fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for name in "${names[@]}"; do
  echo "== $name"
  [ -x "$binaries/$name" ] || { echo "(not built in $binaries)"; continue; }
  "$binaries/$name" --benchmark_repetitions="$repetitions" --benchmark_color=false | tee -a "$results"
done

# One line per benchmark: name, best real and CPU time in ms, best counters.
best=$(awk '
  function ms(v, u) { return u == "ns" ? v / 1e6 : u == "us" ? v / 1e3 : u == "s" ? v * 1e3 : v }
  function number(t,   n, s) {
    n = t + 0; s = substr(t, length(t))
    return s == "k" ? n * 1e3 : s == "M" ? n * 1e6 : s == "G" ? n * 1e9 : s == "m" ? n / 1e3 : s == "u" ? n / 1e6 : n
  }
  /^BM_/ {
    name = $1
    if (name ~ /_(mean|median|stddev|cv)$/) next
    gsub(/\/(min_time:[^\/]*|iterations:[0-9]+|manual_time|real_time)/, "", name)
    if (!(name in real)) { order[++count] = name; real[name] = 1e300; cpu[name] = 1e300 }
    if (ms($2, $3) < real[name]) real[name] = ms($2, $3)
    if (ms($4, $5) < cpu[name]) cpu[name] = ms($4, $5)
    for (i = 6; i <= NF; i++) if (split($i, kv, "=") == 2) {
      key = name SUBSEP kv[1]; v = number(kv[2])
      # Times are best low, counts of draws best high.
      if (!(key in counter)) keys[name] = keys[name] " " kv[1]
      if (!(key in counter) || (kv[1] ~ /_ms$|^us_/ ? v < counter[key] : v > counter[key])) counter[key] = v
    }
  }
  END {
    for (i = 1; i <= count; i++) {
      n = order[i]; line = n " real=" real[n] " cpu=" cpu[n]
      m = split(keys[n], ks, " ")
      for (k = 1; k <= m; k++) line = line " " ks[k] "=" counter[n, ks[k]]
      print line
    }
  }' "$results")

value() { # value BENCHMARK FIELD: the best figure, or nothing
  awk -v n="$1" -v f="$2" '$1 == n { for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == f) print kv[2] } }' <<<"$best" | head -1
}

echo
echo "Measured on: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, load average $(awk '{print $1 ", " $2 ", " $3}' /proc/loadavg) at the end, Linux $(uname -r), $(date -u +%Y-%m-%d); programs in $binaries; best of $repetitions runs"
echo
echo "| Benchmark | Engine | Reference in the same run | Ratio | Goal |"
echo "|---|---|---|---|---|"
# row TITLE ENGINE FIELD REFERENCE REFFIELD KIND GOAL
#   KIND time: ratio engine / reference, goal an upper bound
#        throughput: ratio reference / engine (the engine's share of the
#        reference's throughput), goal a lower bound
#        count: ratio engine / reference of counts, no bound
#        absolute: engine alone against an upper bound in ms
#        report: engine alone
row() {
  local title=$1 e=$2 ef=$3 r=$4 rf=$5 kind=$6 goal=$7
  local ev rv
  ev=$(value "$e" "$ef")
  [ -n "$ev" ] || return 0
  rv=""
  [ "$r" = "-" ] || rv=$(value "$r" "$rf")
  awk -v t="$title" -v ev="$ev" -v rv="$rv" -v r="$r" -v kind="$kind" -v goal="$goal" 'BEGIN {
    unit = kind == "count" ? "" : " ms"
    fmt = kind == "count" ? "%.0f" : "%.3f"
    e = sprintf(fmt unit, ev)
    if (kind == "report") { printf "| %s | %s | | | |\n", t, e; exit }
    if (kind == "absolute") { printf "| %s | %s | | | under %s ms: %s |\n", t, e, goal, ev < goal ? "met" : "not met"; exit }
    if (rv == "") { printf "| %s | %s | %s did not run | | %s |\n", t, e, r, goal; exit }
    ratio = kind == "throughput" ? rv / ev : ev / rv
    met = kind == "time" ? (ratio <= goal ? "met" : "not met") : kind == "throughput" ? (ratio >= goal ? "met" : "not met") : ""
    g = kind == "time" ? "within " goal "x: " met : kind == "throughput" ? goal " or more: " met : goal
    printf "| %s | %s | %s " fmt "%s | %.2f%s | %s |\n", t, e, r, rv, unit, ratio, kind == "throughput" ? " of raw" : "x", g
  }'
}
row "Load of the 200,000-vertex, 1,000-node scene" BM_LoadLargeScene real BM_ReadAndUploadLargeScene real time 1.5
row "Load of the 10,000-node scene" BM_LoadNodes/10000 real - - absolute 10
row "Frame copy 1280x720 into XRGB8888 (read-back this driver takes)" BM_CopyXRGB8888 real BM_MemcpyFrame real time 1.5
row "Same into RGB565" BM_CopyRGB565 real BM_MemcpyFrame real time 2.5
row "Same into RGB888" BM_CopyRGB888 real BM_MemcpyFrame real time 2.5
row "Frame copy into XRGB8888 from a GL_RGBA read-back" BM_CopyFromRGBAXRGB8888 real BM_MemcpyFrame real time 1.5
row "Same into RGB565 from GL_RGBA" BM_CopyFromRGBARGB565 real BM_MemcpyFrame real time 2.5
row "Same into RGB888 from GL_RGBA" BM_CopyFromRGBARGB888 real BM_MemcpyFrame real time 2.5
row "Frame copy into XRGB8888 from a GL_BGRA_EXT read-back" BM_CopyFromBGRAXRGB8888 real BM_MemcpyFrame real time 1.5
row "build_mipmap chain, 2048x2048 RGBA, all levels" BM_BuildMipmapChain2048RGBA real BM_Memcpy2048RGBA real time 2
row "build_mipmap, 2048x2048 RGBA, one level" BM_BuildMipmap2048RGBA real BM_Memcpy2048RGBA real time 2
row "1,000 small indexed draws through the context" BM_ContextDrawLoop real BM_RawGLDrawLoop real throughput 0.95
row "Demo frame at 1280x720, main-thread CPU" BM_SparkwellFrame cpu BM_RawReplayFrame cpu time 1.1
row "Scene renderer frame, 10,000 nodes at 320x240, main-thread CPU" BM_SceneRendererFrame cpu BM_SceneRawReplayFrame cpu time 1.2
row "Same with all but a few nodes outside the view" BM_SceneRendererCulledFrame cpu BM_SceneRendererFrame cpu time 0.5
row "Small textured draws in a 16.7 ms frame at 1280x720" BM_StressEngine draws_in_16.7ms BM_StressRawGL draws_in_16.7ms count "engine / raw GL"
row "sparkwell-headless start-up, process start to first frame" BM_ProcessToFirstFrame best_ms - - report -
parts=$(awk '$1 == "BM_StartupParts" { for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] ~ /_ms$/) { printf "%s%s %.1f ms", sep, kv[1], kv[2]; sep = ", " } } }' <<<"$best")
if [ -n "$parts" ]; then
  echo
  echo "Start-up parts, in-process (best of the runs): $parts"
fi
