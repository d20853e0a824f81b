# What the engine's libraries link, found the same way for the engine's own
# build and for a program built against an installed QEL. Set
# QEL_DEPENDENCIES_REQUIRED to REQUIRED to fail at the first one missing;
# otherwise QEL_DEPENDENCIES_MISSING lists what was not found. The board
# backend's DRM/KMS libraries are never required: only programs that link
# QEL::board need them.
find_package(PkgConfig ${QEL_DEPENDENCIES_REQUIRED})
find_package(Threads ${QEL_DEPENDENCIES_REQUIRED})
find_package(ZLIB ${QEL_DEPENDENCIES_REQUIRED})
find_package(JPEG ${QEL_DEPENDENCIES_REQUIRED})
set(QEL_DEPENDENCIES_MISSING "")
foreach(found PkgConfig Threads ZLIB JPEG)
  if(NOT ${found}_FOUND)
    list(APPEND QEL_DEPENDENCIES_MISSING ${found})
  endif()
endforeach()
if(PkgConfig_FOUND)
  # A target another part of the program already made is taken as it is.
  foreach(module EGL:egl GLESV2:glesv2 LIBPNG:libpng FREETYPE:freetype2 LIBDRM:libdrm GBM:gbm)
    string(REPLACE ":" ";" module ${module})
    list(GET module 0 prefix)
    list(GET module 1 name)
    if(TARGET PkgConfig::${prefix})
      continue()
    endif()
    set(required ${QEL_DEPENDENCIES_REQUIRED})
    if(prefix STREQUAL "LIBDRM" OR prefix STREQUAL "GBM")
      set(required QUIET)
    endif()
    pkg_check_modules(${prefix} ${required} IMPORTED_TARGET GLOBAL ${name})
    if(NOT ${prefix}_FOUND AND NOT required STREQUAL "QUIET")
      list(APPEND QEL_DEPENDENCIES_MISSING ${name})
    endif()
  endforeach()
endif()
