# Passes when no object of the portable code was compiled with a Windows API header: the Win32
# backend (platform/win32/) is the only place one may appear. Reads the header lists that Ninja
# recorded during the build.
# Run as: cmake -DBUILD_DIR=<build tree> -DNINJA=<ninja> -P no_windows_headers.cmake
execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t deps
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ninja -t deps failed in ${BUILD_DIR}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

# The portable code's objects: the platform's core (with the operating-system pieces), the URL
# and asset libraries, the application object, Halvorine's shell and the unit tests.
set(portable "^(platform/CMakeFiles|platform/core|shell|tests/CMakeFiles)/.*\\.(c|cc|cpp)\\.obj$")
# Every Windows API header pulls in one of these.
set(windows_header "/(windows|windef|minwindef|winnt|winbase)\\.h$")

set(object "")
set(checked 0)
set(offenders "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*): #deps")
    set(object "${CMAKE_MATCH_1}")
    # The Win32 backend's own operating-system pieces are compiled into the core's library.
    if(object MATCHES "${portable}" AND NOT object MATCHES "/win32/")
      math(EXPR checked "${checked} + 1")
    else()
      set(object "")
    endif()
  elseif(object AND line MATCHES "^ +(.+)$")
    set(header "${CMAKE_MATCH_1}")
    string(TOLOWER "${header}" lowered)
    if(lowered MATCHES "${windows_header}")
      list(APPEND offenders "${object} includes ${header}")
      set(object "")
    endif()
  endif()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no portable objects found in ${BUILD_DIR}'s header lists: build it first")
endif()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "portable code sees a Windows header:\n  ${text}")
endif()
message(STATUS "${checked} portable objects, none with a Windows header")
