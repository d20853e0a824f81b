#!/usr/bin/env bash
# scripts/cross-build.sh ARCH [--test] [cmake options...]: cross-builds the
# engine, the programs and the test suites for ARCH (aarch64 or armhf) in
# build-ARCH, with Debian's cross compilers and the target's libraries in a
# sysroot of its own (scripts/setup.sh --cross makes it). --test
# then runs the tests through qemu-user: the suites that need no GL context
# whole, and the GL suites' named few (tests/CMakeLists.txt, EMULATED).
#
# The build-time tools (sparkwell-scene, which authors the demo's data) run
# on this machine: they come from the native build QEL_HOST_TOOLS_DIR
# (default build-host-tools, configured here when it has no tools list).
#
# Where the target's sysroot cannot be made (its packages cannot be had
# today), it prints "ARCH cross-build skipped: REASON" and exits with 3.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  aarch64 | armhf) shift ;;
  *)
    echo "usage: scripts/cross-build.sh aarch64|armhf [--test] [cmake options...]" >&2
    exit 2
    ;;
esac
test=0
if [ "${1:-}" = "--test" ]; then
  test=1
  shift
fi
bash scripts/setup.sh --cross "$arch"
if ! sysroot=$(bash scripts/sysroot.sh --made "$arch" 2>&1); then
  echo "$arch cross-build skipped: $sysroot"
  exit 3
fi

host=${QEL_HOST_TOOLS_DIR:-build-host-tools}
if [ ! -f "$host/QELHostTools.cmake" ]; then
  if [ -f "$host/CMakeCache.txt" ]; then
    # An existing native build keeps its options.
    cmake "$host" >/dev/null
  else
    cmake -S . -B "$host" -DQEL_WERROR=ON -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCHMARKS=OFF >/dev/null
  fi
fi
host=$(cd "$host" && pwd)
# Built here with this machine's parallelism; the cross build only checks it.
cmake --build "$host" --target sparkwell-scene -j"$(nproc)"

build=build-$arch
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$arch.cmake -DQEL_WERROR=ON \
  -DQEL_SYSROOT="$sysroot" -DQEL_HOST_TOOLS_DIR="$host" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
if [ $test -eq 1 ]; then
  (cd "$build" && ctest --output-on-failure -j"$(nproc)")
fi
