# Cross-builds QEL for aarch64 boards with Debian's cross compilers and the
# target's :arm64 development packages (multiarch):
#   scripts/cross-build.sh aarch64 [--test]
# or by hand, with a native build of this tree for the build-time tools:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64.cmake \
#         -DQEL_HOST_TOOLS_DIR=$PWD/build-host-tools
# scripts/setup.sh --cross installs what it needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: the target's libraries, CMake packages and pkg-config files sit
# under the triplet's directories of the host's own prefix.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Test programs run on this machine through qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
