# Runs the stand-in host with one scenario and checks what the stand-in recorded.
#
# EXPECT holds the expected exit status on its first line ("exit N"), then one regular expression
# per line; each must match a line of the record, in order. A line that starts with "output: "
# is matched against the host's standard output instead, also in order. Blank lines and
# # comments are skipped. A fault line in the record fails the run.
#   cmake -DEMULATOR=wine|... -DHOST=... -DSCENARIO=... -DEXPECT=... -DRECORD=... -P run_host.cmake

# Paths as the Windows program sees them: under Wine the root of the file system is drive Z:.
function(windows_path path out)
  if(EMULATOR)
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

file(REMOVE "${RECORD}")
windows_path("${RECORD}" record_for_host)
windows_path("${SCENARIO}" scenario_for_host)
set(ENV{HALVORINE_STANDIN_LOG} "${record_for_host}")
set(ENV{HALVORINE_STANDIN_SCENARIO} "${scenario_for_host}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${HOST}"
                INPUT_FILE /dev/null
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors
                RESULT_VARIABLE status
                TIMEOUT 90)

# Lines become list items; a semicolon inside a line would split it, so it stands in as \x1f.
string(ASCII 31 semicolon)
function(read_lines path out)
  file(READ "${path}" text)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

read_lines("${EXPECT}" expectations)
list(POP_FRONT expectations first)
string(REGEX REPLACE "^exit " "" expected_status "${first}")
if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR "the stand-in wrote no record (exit ${status})\n${output}\n${errors}")
endif()
read_lines("${RECORD}" record)
string(REPLACE ";" "${semicolon}" output_lines "${output}")
string(REPLACE "\r" "" output_lines "${output_lines}")
string(REPLACE "\n" ";" output_lines "${output_lines}")

if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "the host ended with ${status}, not ${expected_status}\n${output}\n${errors}")
endif()
# Finds the next line of `lines_var`, from index `position_var` on, that matches `expected`.
function(find_next lines_var position_var expected what)
  set(lines "${${lines_var}}")
  set(position ${${position_var}})
  list(LENGTH lines length)
  while(position LESS length)
    list(GET lines ${position} line)
    math(EXPR position "${position} + 1")
    if(line MATCHES "${expected}")
      set(${position_var} ${position} PARENT_SCOPE)
      return()
    endif()
  endwhile()
  file(READ "${RECORD}" shown)
  message(FATAL_ERROR "the ${what} lacks, in order, a line matching\n  ${expected}\n"
                      "record:\n${shown}\nhost output:\n${output}")
endfunction()

set(record_position 0)
set(output_position 0)
foreach(expected ${expectations})
  if(expected STREQUAL "" OR expected MATCHES "^#")
    continue()
  endif()
  if(expected MATCHES "^output: (.*)$")
    find_next(output_lines output_position "${CMAKE_MATCH_1}" "host output")
  else()
    find_next(record record_position "${expected}" "record")
  endif()
endforeach()
foreach(line ${record})
  if(line MATCHES "^fault ")
    message(FATAL_ERROR "the stand-in recorded a fault: ${line}")
  endif()
endforeach()
