# The remote application URL is the program's one build-time setting. Everything that names the
# remote application (the frame source, the message origin test, the access policy's pattern) is
# derived from HALVORINE_REMOTE_ORIGIN below, so the three can never disagree.
function(halvorine_remote_origin url out_var)
  string(TOLOWER "${url}" lowered)
  # Scheme and host only: an optional port and a lone "/" are allowed, nothing else (no user
  # info, path, query or fragment).
  if(NOT lowered MATCHES "^https://([a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*)(:([0-9]+))?/?$")
    message(FATAL_ERROR
      "HALVORINE_REMOTE_URL must be an https URL of scheme and host only, such as "
      "https://app.example.com (a port is allowed; no path, query, fragment or user info). "
      "Got: '${url}'")
  endif()
  set(host "${CMAKE_MATCH_1}")
  set(port "${CMAKE_MATCH_6}")
  if(NOT port STREQUAL "")
    math(EXPR port_value "${port}")
    if(port_value LESS 1 OR port_value GREATER 65535)
      message(FATAL_ERROR "HALVORINE_REMOTE_URL has a port outside 1..65535: '${url}'")
    endif()
    # The browser reports the default port as absent; so must we, or the origin test fails.
    if(port_value EQUAL 443)
      set(port "")
    else()
      set(port ":${port_value}")
    endif()
  endif()
  set(${out_var} "https://${host}${port}" PARENT_SCOPE)
endfunction()
