#!/usr/bin/env bash
# Sets up, builds and runs the benchmarks: all of them, or those named.
# scripts/bench.sh [NAME...]   e.g. scripts/bench.sh sparkwell_replay_bench
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in benchmarks/*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi
for name in "${names[@]}"; do
  echo "== $name"
  ./build/benchmarks/"$name"
done
