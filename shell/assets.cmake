# The product's asset table: the front-end folder, with the configured remote origin in its pages.
if(NOT EXISTS "${CMAKE_SOURCE_DIR}/src/index.html")
  message(FATAL_ERROR "${CMAKE_SOURCE_DIR}/src/index.html is missing: it is the loader page the main window opens")
endif()
halvorine_embed_assets(halvorine_assets
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/src
  REMOTE_ORIGIN ${HALVORINE_REMOTE_ORIGIN}
  NAMESPACE halvorine)
