# Cross build for 64-bit Windows with Debian's mingw-w64 (GCC 12, posix threads), used by the
# `windows` preset and by scripts/win-deps for the libraries it builds.
#
# Third-party libraries are found only in HALVORINE_WIN_DEPS_PREFIX, the cache entry that
# scripts/win-deps builds; when that is not given, scripts/win-deps is asked where it is.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_halvorine_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_halvorine_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_halvorine_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_halvorine_triple}-windres)

# libstdc++, libgcc and winpthread go into the executable: it needs no DLL beyond the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections")

if(NOT HALVORINE_WIN_DEPS_PREFIX)
  if(DEFINED ENV{HALVORINE_WIN_DEPS_PREFIX})
    set(_halvorine_prefix "$ENV{HALVORINE_WIN_DEPS_PREFIX}")
  else()
    execute_process(
      COMMAND "${CMAKE_CURRENT_LIST_DIR}/../../scripts/win-deps" --print-prefix
      OUTPUT_VARIABLE _halvorine_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _halvorine_result)
    if(NOT _halvorine_result EQUAL 0)
      message(FATAL_ERROR "scripts/win-deps --print-prefix failed: install the toolchain with scripts/win-deps")
    endif()
  endif()
  set(HALVORINE_WIN_DEPS_PREFIX "${_halvorine_prefix}" CACHE PATH
      "The Windows libraries built by scripts/win-deps")
endif()
if(NOT IS_DIRECTORY "${HALVORINE_WIN_DEPS_PREFIX}")
  message(FATAL_ERROR "The Windows libraries are not at ${HALVORINE_WIN_DEPS_PREFIX}: run scripts/win-deps "
                      "(or pass -DHALVORINE_WIN_DEPS_PREFIX=<the path it prints>)")
endif()
# try_compile() projects read this file again: hand them the answer instead of asking again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HALVORINE_WIN_DEPS_PREFIX)

# Headers, libraries and CMake packages come from the prefix only (never from the build
# machine's /usr); programs run during the build are the build machine's.
set(CMAKE_FIND_ROOT_PATH "${HALVORINE_WIN_DEPS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (the build machine's) sees the prefix's .pc files and nothing else.
set(ENV{PKG_CONFIG_LIBDIR} "${HALVORINE_WIN_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
