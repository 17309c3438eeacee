# Runs the stand-in host with one scenario and checks what the stand-in recorded.
#
# EXPECT holds the expected exit status on its first line ("exit N"), then one regular expression
# per line; each must match a line of the record, in order. A line that starts with "output: "
# is matched against the host's standard output instead, and one that starts with "error: "
# against its standard error, each also in order. "next: REGEX" must match the record's very
# next line after the last one matched, not counting the scenario's own step lines, so that an
# .expect can say that nothing happened in between. "none: REGEX" says that no line of the
# record matches REGEX from the last line matched up to the line the next expectation of the
# record matches (to the record's end when none follows), so that an .expect can say what did
# not happen meanwhile. "body: NAME" asks that the next response line of the record carry
# exactly the bytes of the file NAME in the folder ASSETS. Blank lines and # comments are
# skipped. A fault line in the record fails the run.
#   cmake -DEMULATOR=wine|... -DHOST=... -DSCENARIO=... -DEXPECT=... -DRECORD=... [-DASSETS=...]
#         -P run_host.cmake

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
string(REPLACE ";" "${semicolon}" error_lines "${errors}")
string(REPLACE "\r" "" error_lines "${error_lines}")
string(REPLACE "\n" ";" error_lines "${error_lines}")

if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "the host ended with ${status}, not ${expected_status}\n${output}\n${errors}")
endif()
# Fails when a line of the record from index `from` up to (not including) `to` matches one of
# the expectations in `unwanted` (the "none:" lines since the last line matched).
function(check_none from to)
  foreach(pattern ${unwanted})
    set(index ${from})
    while(index LESS to)
      list(GET record ${index} line)
      if(line MATCHES "${pattern}")
        file(READ "${RECORD}" shown)
        message(FATAL_ERROR "the record has a line matching\n  ${pattern}\nwhere none may be:\n"
                            "  ${line}\nrecord:\n${shown}")
      endif()
      math(EXPR index "${index} + 1")
    endwhile()
  endforeach()
endfunction()

# Finds the next line of `lines_var`, from index `position_var` on, that matches `expected`.
function(find_next lines_var position_var expected what)
  set(lines "${${lines_var}}")
  set(start ${${position_var}})
  set(position ${start})
  list(LENGTH lines length)
  while(position LESS length)
    list(GET lines ${position} line)
    math(EXPR position "${position} + 1")
    if(line MATCHES "${expected}")
      if(lines_var MATCHES "^record$")
        math(EXPR found "${position} - 1")
        check_none(${start} ${found})
      endif()
      set(${position_var} ${position} PARENT_SCOPE)
      return()
    endif()
  endwhile()
  file(READ "${RECORD}" shown)
  message(FATAL_ERROR "the ${what} lacks, in order, a line matching\n  ${expected}\n"
                      "record:\n${shown}\nhost output:\n${output}")
endfunction()

# The next response line of the record from `position_var` on must carry the file's bytes.
function(check_body position_var name)
  set(position ${${position_var}})
  list(LENGTH record length)
  while(position LESS length)
    list(GET record ${position} line)
    math(EXPR position "${position} + 1")
    if(line MATCHES "^response ")
      file(READ "${ASSETS}/${name}" expected_hex HEX)
      file(SIZE "${ASSETS}/${name}" expected_length)
      string(REGEX MATCH " length=([0-9]+) body=([0-9a-f]*)$" fields "${line}")
      if(NOT CMAKE_MATCH_2 STREQUAL expected_hex)
        message(FATAL_ERROR "the response does not carry the bytes of ${ASSETS}/${name} "
                            "(${expected_length} bytes); it carries ${CMAKE_MATCH_1}:\n  ${line}")
      endif()
      set(${position_var} ${position} PARENT_SCOPE)
      return()
    endif()
  endwhile()
  message(FATAL_ERROR "the record has no further response line for the body of ${name}")
endfunction()

function(check_next position_var expected)
  set(position ${${position_var}})
  list(LENGTH record length)
  while(position LESS length)
    list(GET record ${position} line)
    math(EXPR position "${position} + 1")
    if(line MATCHES "^step ")
      continue()
    endif()
    if(NOT line MATCHES "${expected}")
      message(FATAL_ERROR "the record's next line does not match\n  ${expected}\nbut is\n  ${line}")
    endif()
    math(EXPR found "${position} - 1")
    check_none(${${position_var}} ${found})
    set(${position_var} ${position} PARENT_SCOPE)
    return()
  endwhile()
  message(FATAL_ERROR "the record ends before a line matching\n  ${expected}")
endfunction()

set(record_position 0)
set(output_position 0)
set(error_position 0)
set(unwanted "")
foreach(expected ${expectations})
  if(expected STREQUAL "" OR expected MATCHES "^#")
    continue()
  endif()
  if(expected MATCHES "^none: (.*)$")
    list(APPEND unwanted "${CMAKE_MATCH_1}")
    continue()
  endif()
  if(expected MATCHES "^output: (.*)$")
    find_next(output_lines output_position "${CMAKE_MATCH_1}" "host output")
  elseif(expected MATCHES "^error: (.*)$")
    find_next(error_lines error_position "${CMAKE_MATCH_1}" "host's standard error")
  elseif(expected MATCHES "^next: (.*)$")
    check_next(record_position "${CMAKE_MATCH_1}")
  elseif(expected MATCHES "^body: (.*)$")
    check_body(record_position "${CMAKE_MATCH_1}")
  else()
    find_next(record record_position "${expected}" "record")
  endif()
  if(NOT expected MATCHES "^(output|error): ")
    set(unwanted "")
  endif()
endforeach()
list(LENGTH record record_length)
check_none(${record_position} ${record_length})
foreach(line ${record})
  if(line MATCHES "^fault ")
    message(FATAL_ERROR "the stand-in recorded a fault: ${line}")
  endif()
endforeach()
