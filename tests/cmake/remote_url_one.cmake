include("${SOURCE_DIR}/cmake/RemoteUrl.cmake")
halvorine_remote_origin("${URL}" origin)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${origin}")
