# What both ARM toolchain files share, for QEL_CROSS_TRIPLET (the GNU
# triplet of Debian's cross compiler), QEL_CROSS_DEBIAN_ARCH (Debian's name
# of the architecture), the target's processor and its qemu-user program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QEL_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${QEL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QEL_CROSS_TRIPLET}-g++)

# The target's libraries, headers, CMake packages and pkg-config files come
# from a root of its own (scripts/sysroot.sh), laid out as Debian lays out
# the target: nothing of the host's is linked.
if(NOT QEL_SYSROOT)
  if(DEFINED ENV{QEL_SYSROOT})
    set(QEL_SYSROOT $ENV{QEL_SYSROOT})
  else()
    set(QEL_SYSROOT /var/cache/qel-sysroot/${QEL_CROSS_DEBIAN_ARCH})
  endif()
endif()
if(NOT EXISTS ${QEL_SYSROOT}/usr/lib/${QEL_CROSS_TRIPLET})
  message(FATAL_ERROR "No ${QEL_CROSS_DEBIAN_ARCH} sysroot at ${QEL_SYSROOT}: "
                      "scripts/sysroot.sh makes it (scripts/cross-build.sh calls it), or set QEL_SYSROOT")
endif()
# Try-compiles run this file again without the cache.
set(ENV{QEL_SYSROOT} ${QEL_SYSROOT})
set(CMAKE_SYSROOT ${QEL_SYSROOT})
set(CMAKE_LIBRARY_ARCHITECTURE ${QEL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${QEL_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} ${QEL_SYSROOT}/usr/lib/${QEL_CROSS_TRIPLET}/pkgconfig:${QEL_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Test programs run on this machine through qemu-user, with the target's
# loader, libraries and Mesa driver from the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEL_CROSS_EMULATOR} -L ${QEL_SYSROOT})
