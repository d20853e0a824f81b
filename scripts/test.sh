#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a plain build with warnings
# as errors, then one under AddressSanitizer and UndefinedBehaviorSanitizer;
# then fuzzes every loading path briefly; then the aarch64 and armhf cross
# builds with their tests under qemu-user. The VM tests (label vm) boot the
# plain build's board programs in QEMU, and the aarch64 cross build's demo
# on an emulated aarch64 board (label vm-aarch64); they run in the plain
# build only.
#
# A cross target whose sysroot cannot be made today (its packages cannot be
# had from the mirror) is skipped with one line saying why; any fault of
# the project's own still fails the run. The last lines say what ran and
# what was skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

ran=()
skipped=()
# cross_build ARCH [--test]: 0 built (and tested), 3 skipped, else fails.
cross_build() {
  local status=0
  QEL_HOST_TOOLS_DIR=build bash scripts/cross-build.sh "$@" | tee build-cross.log || status=$?
  if [ $status -eq 3 ]; then
    skipped+=("$(grep -m 1 "cross-build skipped:" build-cross.log)")
    return 3
  fi
  return $status
}

bash scripts/build.sh build
# The plain build's sparkwell-scene authors the cross builds' demo data.
aarch64=0
cross_build aarch64 && aarch64=1 || [ $? -eq 3 ]
if [ $aarch64 -eq 1 ]; then
  bash scripts/build.sh build -DQEL_AARCH64_SPARKWELL="$PWD/build-aarch64/example_applications/sparkwell/sparkwell"
else
  bash scripts/build.sh build -DQEL_AARCH64_SPARKWELL=
  skipped+=("aarch64 VM scenario: no aarch64 build")
fi
(cd build && ctest --output-on-failure -j"$(nproc)")
ran+=("native build and tests (with the VM scenarios)")

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_BUILD_BENCHMARKS=OFF -DQEL_VM_TESTS=OFF
(cd build-asan && ctest --output-on-failure -j"$(nproc)")
ran+=("sanitizer build and tests")

# A short run of every libFuzzer harness on its seeds (about a minute).
bash scripts/fuzz.sh --ci
ran+=("fuzzing")

# Under qemu-user: the suites without GL whole, the GL suites' named few.
if [ $aarch64 -eq 1 ]; then
  (cd build-aarch64 && ctest --output-on-failure -j"$(nproc)")
  ran+=("aarch64 cross build and tests")
fi
cross_build armhf --test && ran+=("armhf cross build and tests") || [ $? -eq 3 ]
rm -f build-cross.log

echo
echo "Ran: $(IFS=';'; echo "${ran[*]}" | sed 's/;/; /g')"
if [ ${#skipped[@]} -gt 0 ]; then
  printf 'Skipped: %s\n' "${skipped[@]}"
else
  echo "Skipped: nothing"
fi
