# cmake -DICONS=<shell/icons> -DWORK=<dir> -DOUTPUT=<file.ico> -DICOTOOL=<icotool>
#       -DCONVERT=<ImageMagick convert> -P make_icon_group.cmake
#
# Makes the executable's icon group: 256 x 256 stored as PNG (the very file the default window
# icon is made from), then 128, 64, 48, 32 and 16 as 32-bit bitmaps. Each smaller size is the
# NxN.png of the icon set when there is one, else that size out of icon.ico, else the 256 image
# scaled down.
foreach(required ICONS WORK OUTPUT ICOTOOL CONVERT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "make_icon_group.cmake: ${required} is required")
  endif()
endforeach()

set(largest "${ICONS}/128x128@2x.png")
if(NOT EXISTS "${largest}")
  message(FATAL_ERROR "make_icon_group.cmake: ${largest} is missing")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "make_icon_group.cmake: ${command} failed: ${error}")
  endif()
endfunction()

set(images "")
foreach(size 128 64 48 32 16)
  set(image "${ICONS}/${size}x${size}.png")
  if(NOT EXISTS "${image}")
    set(image "${WORK}/${size}.png")
    if(EXISTS "${ICONS}/icon.ico")
      execute_process(COMMAND "${ICOTOOL}" -x --icon -w ${size} -h ${size} -b 32 -o "${image}"
                              "${ICONS}/icon.ico"
                      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(NOT EXISTS "${image}")
      run("${CONVERT}" "${largest}" -resize ${size}x${size} "png32:${image}")
    endif()
  endif()
  list(APPEND images "${image}")
endforeach()

run("${ICOTOOL}" -c -b 32 -o "${OUTPUT}" "--raw=${largest}" ${images})
