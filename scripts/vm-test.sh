#!/usr/bin/env bash
# Sets up, builds (the plain build folder of scripts/test.sh) and runs only
# the VM tests: the board programs on a real kernel in QEMU.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
(cd build && ctest --output-on-failure -L vm)
