# What both ARM toolchain files share, for QEL_CROSS_TRIPLET (the GNU
# triplet of Debian's cross compiler), the target's processor and its
# qemu-user program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QEL_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${QEL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QEL_CROSS_TRIPLET}-g++)
# Multiarch: the target's libraries, CMake packages and pkg-config files sit
# under the triplet's directories of the host's own prefix.
set(CMAKE_LIBRARY_ARCHITECTURE ${QEL_CROSS_TRIPLET})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${QEL_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Test programs run on this machine through qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEL_CROSS_EMULATOR})
