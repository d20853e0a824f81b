#!/usr/bin/env bash
# Sets up, builds and runs the demo offscreen for a fixed window of frames,
# then writes the last frame to out/sparkwell.png. Options are passed on to
# sparkwell-headless (sparkwell-headless --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
mkdir -p out
./build/example_applications/sparkwell/sparkwell-headless -f 1 120 -fr 25 --screenshot out/sparkwell.png "$@"
echo "Screenshot: $(pwd)/out/sparkwell.png"
