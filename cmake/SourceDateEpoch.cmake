# halvorine_source_date_epoch(<source dir> <release date YYYY-MM-DD> <out var>)
#
# The time every packaged file is stamped with, in seconds since 1970: SOURCE_DATE_EPOCH when the
# environment sets it (a distribution's build does; empty counts as unset), else the date of the
# last commit of the source tree, else the release date at midnight UTC (a tree that is no git
# checkout). Never the time of the build, so that two builds of one commit give the same package.
#
# CPack asks for it when it makes the package (cmake/CPackProjectConfig.cmake.in), not the
# configure step, so that a commit made after configuring counts.
function(halvorine_source_date_epoch source_dir release_date out_var)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH='$ENV{SOURCE_DATE_EPOCH}' is no count of seconds")
    endif()
    set(${out_var} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  find_program(HALVORINE_GIT git)
  if(HALVORINE_GIT AND EXISTS "${source_dir}/.git")
    execute_process(COMMAND "${HALVORINE_GIT}" -C "${source_dir}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
      set(${out_var} "${epoch}" PARENT_SCOPE)
      return()
    endif()
  endif()
  execute_process(COMMAND date -u -d "${release_date}" +%s
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "cannot tell the seconds of the release date '${release_date}'")
  endif()
  set(${out_var} "${epoch}" PARENT_SCOPE)
endfunction()
