# Cross-builds QEL for armhf boards with Debian's cross compilers and the
# target's :armhf development packages (multiarch):
#   scripts/cross-build.sh armhf [--test]
# or by hand, with a native build of this tree for the build-time tools:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake \
#         -DQEL_HOST_TOOLS_DIR=$PWD/build-host-tools
# scripts/setup.sh --cross installs what it needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# Multiarch: the target's libraries, CMake packages and pkg-config files sit
# under the triplet's directories of the host's own prefix.
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Test programs run on this machine through qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
