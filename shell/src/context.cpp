/*
 * Builds the same context as the configuration and access policy require, taking the asset table
 * from the embedded assets only when HALVORINE_HAVE_ASSETS is set.
 */
#include "context.hpp"

#include "access_policy.hpp"
#include "configuration.hpp"
#if HALVORINE_HAVE_ASSETS
#include "halvorine_assets/embedded_assets.hpp"
#endif

namespace halvorine {

platform::Context make_context() {
  platform::AppConfiguration config = make_configuration();
  platform::AccessPolicy policy = make_access_policy(config.remote_url);
#if HALVORINE_HAVE_ASSETS
  const platform::AssetTable& assets = embedded_assets();
#else
  // Without embedded assets, the context gets an empty asset table.
  const platform::AssetTable assets{{}};
#endif
  return platform::Context{std::move(config), std::move(policy), assets};
}

}  // namespace halvorine
