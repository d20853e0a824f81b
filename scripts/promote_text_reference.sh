#!/usr/bin/env bash
# Makes the text frame the text test last wrote the committed reference
# (after a deliberate change of the text drawing). Look at it first.
# scripts/promote_text_reference.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cp "$build/tests/text_frames/actual-dejavu-two-sizes.png" tests/text/references/dejavu-two-sizes.png
echo "reference updated; look at tests/text/references/dejavu-two-sizes.png before committing"
