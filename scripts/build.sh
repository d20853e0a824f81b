#!/usr/bin/env bash
# scripts/build.sh BUILD_DIR [cmake options...]: configures and builds.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cmake -S . -B "$dir" -DQEL_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
