#!/usr/bin/env bash
# Makes the frames the demo's image test last captured the committed
# references (after a deliberate change of the scene, its shaders or its
# textures). scripts/promote_frame_references.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
capture=$build/tests/demo_frames/capture
[ -d "$capture" ] || { echo "no captured frames in $capture: run the demo tests first" >&2; exit 1; }
mkdir -p tests/demo/references
for frame in 00001 00063 00125 00200 00260; do
  cp "$capture/frame-$frame.png" tests/demo/references/
done
echo "references updated from $capture; look at them before committing"
