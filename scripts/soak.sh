#!/usr/bin/env bash
# Sets up, builds and runs the soak: the demo's entry for FRAMES frames
# (20,000 by default) at 176 x 224, resident memory sampled every 1,000
# frames; fails when it grows by 1 MiB or more, or when an engine object
# outlives teardown. scripts/soak.sh [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
./build/example_applications/sparkwell/sparkwell_soak "${1:-20000}" 1000
