# The product's asset table: the front-end folder, with the configured remote origin in its pages.
halvorine_embed_assets(halvorine_assets
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/src
  REMOTE_ORIGIN ${HALVORINE_REMOTE_ORIGIN}
  NAMESPACE halvorine)
