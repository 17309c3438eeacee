# The build-time generators of tools/ (embed_assets, icon_to_rgba) run on the build machine. A
# native build has them as targets; a cross build cannot run the ones it would build, so it takes
# them from a build of tools/ for the build machine: hand both in (HALVORINE_EMBED_ASSETS_EXECUTABLE,
# HALVORINE_ICON_TO_RGBA_EXECUTABLE), or leave both empty and they are made here, by a native
# configure and build of tools/ in <build>/host-tools as one step of the cross build.
include_guard(GLOBAL)

set(HALVORINE_EMBED_ASSETS_EXECUTABLE "" CACHE FILEPATH
    "embed_assets built for the build machine (only needed when cross-compiling)")
set(HALVORINE_ICON_TO_RGBA_EXECUTABLE "" CACHE FILEPATH
    "icon_to_rgba built for the build machine (only needed when cross-compiling)")

# halvorine_host_tool(<name> <command var> <depends var>): how a custom command runs the
# generator <name>, and what it then depends on.
function(halvorine_host_tool name command_var depends_var)
  string(TOUPPER "HALVORINE_${name}_EXECUTABLE" setting)
  if(TARGET ${name})
    set(${command_var} "$<TARGET_FILE:${name}>" PARENT_SCOPE)
    set(${depends_var} ${name} PARENT_SCOPE)
  elseif(${setting})
    set(${command_var} "${${setting}}" PARENT_SCOPE)
    # The file, and the host build that makes it when there is one.
    set(${depends_var} "${${setting}}" ${HALVORINE_HOST_TOOLS_TARGET} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "no ${name} for the build machine; set ${setting}")
  endif()
endfunction()

set(HALVORINE_HOST_TOOLS_TARGET "")
if(NOT CMAKE_CROSSCOMPILING OR (HALVORINE_EMBED_ASSETS_EXECUTABLE AND HALVORINE_ICON_TO_RGBA_EXECUTABLE))
  return()
elseif(HALVORINE_EMBED_ASSETS_EXECUTABLE OR HALVORINE_ICON_TO_RGBA_EXECUTABLE)
  message(FATAL_ERROR "Set both HALVORINE_EMBED_ASSETS_EXECUTABLE and HALVORINE_ICON_TO_RGBA_EXECUTABLE, "
                      "or neither (then the build makes them from tools/)")
endif()

include(ExternalProject)
set(_host_tools_dir "${CMAKE_BINARY_DIR}/host-tools")
ExternalProject_Add(halvorine_host_tools
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/tools"
  BINARY_DIR "${_host_tools_dir}"
  CMAKE_GENERATOR "${CMAKE_GENERATOR}"
  # The build machine's compiler and libraries: no toolchain file, the default pkg-config path.
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=
  INSTALL_COMMAND ""
  # Its own build decides what is out of date.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${_host_tools_dir}/embed_assets" "${_host_tools_dir}/icon_to_rgba")
set(HALVORINE_EMBED_ASSETS_EXECUTABLE "${_host_tools_dir}/embed_assets")
set(HALVORINE_ICON_TO_RGBA_EXECUTABLE "${_host_tools_dir}/icon_to_rgba")
set(HALVORINE_HOST_TOOLS_TARGET halvorine_host_tools)
