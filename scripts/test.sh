#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: a plain build with
# warnings as errors, then one under AddressSanitizer and
# UndefinedBehaviorSanitizer; then fuzzes every loading path briefly. The VM
# tests (label vm) boot the plain build's board programs in QEMU; they run in
# the plain build only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j"$(nproc)")

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_BUILD_BENCHMARKS=OFF -DQEL_VM_TESTS=OFF
(cd build-asan && ctest --output-on-failure -j"$(nproc)")

# A short run of every libFuzzer harness on its seeds (about a minute).
bash scripts/fuzz.sh --ci
