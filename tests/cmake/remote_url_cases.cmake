# Which values of HALVORINE_REMOTE_URL configure, and the origin each one becomes.
# Run as: cmake -DSOURCE_DIR=<repo> -P remote_url_cases.cmake
set(cases
  # url | expected origin, or REJECT
  "https://example.com|https://example.com"
  "https://example.com/|https://example.com"
  "HTTPS://App.Example.COM|https://app.example.com"
  "https://example.com:8443|https://example.com:8443"
  "https://example.com:443/|https://example.com"
  "https://a-b.c-d.example|https://a-b.c-d.example"
  "http://example.com|REJECT"
  "example.com|REJECT"
  "https://|REJECT"
  "https://example.com/app|REJECT"
  "https://example.com//|REJECT"
  "https://example.com/?q=1|REJECT"
  "https://example.com/#top|REJECT"
  "https://user@example.com|REJECT"
  "https://user:pw@example.com|REJECT"
  "https://example.com:0|REJECT"
  "https://example.com:70000|REJECT"
  "https://example.com:|REJECT"
  "https://-bad.example|REJECT"
  "https://exa mple.com|REJECT"
  "https://example.com\"></iframe>|REJECT"
  "https://example.com'|REJECT"
  "|REJECT")

set(failures 0)
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar REVERSE)
  string(SUBSTRING "${case}" 0 ${bar} url)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${case}" ${after} -1 expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${SOURCE_DIR}" "-DURL=${url}" -P "${CMAKE_CURRENT_LIST_DIR}/remote_url_one.cmake"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${out}" out)
  if(expected STREQUAL "REJECT")
    if(status EQUAL 0 OR NOT err MATCHES "HALVORINE_REMOTE_URL")
      message(SEND_ERROR "'${url}' should be refused with a clear message; got '${out}' ${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(NOT status EQUAL 0 OR NOT out STREQUAL expected)
    message(SEND_ERROR "'${url}' should give '${expected}'; got '${out}' ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
list(LENGTH cases total)
message(STATUS "remote URL cases: ${total} checked, ${failures} wrong")
