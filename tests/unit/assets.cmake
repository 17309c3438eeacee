# The same front end under an origin of its own, so the tests can tell a substituted origin from
# the product's.
halvorine_embed_assets(test_assets
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/src
  REMOTE_ORIGIN https://other.example.test:8443
  NAMESPACE halvorine_test)
