# Programs the build runs on the build machine: sparkwell-scene authors the
# demo's data. A native build that has what they need (android-libetc1)
# builds them and lists them in QELHostTools.cmake of its build tree. Any
# other build, a cross build above all, runs those of such a build, named by
# QEL_HOST_TOOLS_DIR, as imported programs (namespace qel_host::), and has
# that build bring them up to date first.
set(QEL_HOST_TOOLS_DIR "" CACHE PATH "Native build of this tree whose build-time tools this build runs (needed by cross builds)")
if(NOT QEL_HOST_TOOLS_DIR AND NOT CMAKE_CROSSCOMPILING AND QEL_HAVE_ETC1)
  set(QEL_BUILD_HOST_TOOLS ON)
else()
  set(QEL_BUILD_HOST_TOOLS OFF)
endif()

# qel_host_tool(VAR NAME): VAR names host tool NAME in a custom command's
# COMMAND and DEPENDS; VAR_TARGET is the target the custom command's target
# must depend on so that the tool is built first.
function(qel_host_tool var name)
  if(QEL_BUILD_HOST_TOOLS)
    set(${var} ${name} PARENT_SCOPE)
    set(${var}_TARGET ${name} PARENT_SCOPE)
    return()
  endif()
  set(file ${QEL_HOST_TOOLS_DIR}/QELHostTools.cmake)
  if(NOT QEL_HOST_TOOLS_DIR OR NOT EXISTS ${file})
    message(FATAL_ERROR "${name} runs on the build machine: configure a native build of this tree with "
                        "android-libetc1 and name it with -DQEL_HOST_TOOLS_DIR=DIR (scripts/cross-build.sh does both)")
  endif()
  # Imported targets belong to the directory that includes their file.
  if(NOT TARGET qel_host::${name})
    include(${file})
  endif()
  if(NOT TARGET qel_host::${name})
    message(FATAL_ERROR "${file} has no ${name}: reconfigure ${QEL_HOST_TOOLS_DIR}")
  endif()
  if(NOT TARGET qel_host_${name})
    # A make of its own: this build's job server is not handed down.
    add_custom_target(qel_host_${name}
                      COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS
                              ${CMAKE_COMMAND} --build ${QEL_HOST_TOOLS_DIR} --target ${name}
                      COMMENT "Bringing the host's ${name} up to date in ${QEL_HOST_TOOLS_DIR}")
  endif()
  set(${var} qel_host::${name} PARENT_SCOPE)
  set(${var}_TARGET qel_host_${name} PARENT_SCOPE)
endfunction()
