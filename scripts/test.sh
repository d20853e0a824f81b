#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a plain build with warnings
# as errors, then one under AddressSanitizer and UndefinedBehaviorSanitizer;
# then fuzzes every loading path briefly; then the aarch64 and armhf cross
# builds with their tests under qemu-user. The VM tests (label vm) boot the
# plain build's board programs in QEMU, and the aarch64 cross build's demo
# on an emulated aarch64 board (label vm-aarch64); they run in the plain
# build only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --cross

bash scripts/build.sh build
# The plain build's sparkwell-scene authors the cross builds' demo data.
QEL_HOST_TOOLS_DIR=build bash scripts/cross-build.sh aarch64
bash scripts/build.sh build -DQEL_AARCH64_SPARKWELL="$PWD/build-aarch64/example_applications/sparkwell/sparkwell"
(cd build && ctest --output-on-failure -j"$(nproc)")

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_BUILD_BENCHMARKS=OFF -DQEL_VM_TESTS=OFF
(cd build-asan && ctest --output-on-failure -j"$(nproc)")

# A short run of every libFuzzer harness on its seeds (about a minute).
bash scripts/fuzz.sh --ci

# Under qemu-user: the suites without GL whole, the GL suites' named few.
(cd build-aarch64 && ctest --output-on-failure -j"$(nproc)")
QEL_HOST_TOOLS_DIR=build bash scripts/cross-build.sh armhf --test
