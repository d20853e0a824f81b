# Cross-builds QEL for armhf boards with Debian's cross compilers and the
# target's libraries in a sysroot of its own (scripts/sysroot.sh):
#   scripts/cross-build.sh armhf [--test]
# or by hand, with a native build of this tree for the build-time tools:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake \
#         -DQEL_HOST_TOOLS_DIR=$PWD/build-host-tools
# scripts/setup.sh --cross installs what it needs; QEL_SYSROOT (a CMake or
# environment variable) names another root.
set(QEL_CROSS_TRIPLET arm-linux-gnueabihf)
set(QEL_CROSS_PROCESSOR arm)
set(QEL_CROSS_EMULATOR qemu-arm)
set(QEL_CROSS_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
