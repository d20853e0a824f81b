# Cross-builds QEL for aarch64 boards with Debian's cross compilers and the
# target's libraries in a sysroot of its own (scripts/sysroot.sh):
#   scripts/cross-build.sh aarch64 [--test]
# or by hand, with a native build of this tree for the build-time tools:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64.cmake \
#         -DQEL_HOST_TOOLS_DIR=$PWD/build-host-tools
# scripts/setup.sh --cross installs what it needs; QEL_SYSROOT (a CMake or
# environment variable) names another root.
set(QEL_CROSS_TRIPLET aarch64-linux-gnu)
set(QEL_CROSS_PROCESSOR aarch64)
set(QEL_CROSS_EMULATOR qemu-aarch64)
set(QEL_CROSS_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
