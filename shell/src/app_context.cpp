/*
 * Builds the start-up context: the configuration comes first because the access policy is made
 * from its remote_url, then both go into the context with the embedded asset table.
 */
#include "app_context.hpp"

#include "configuration.hpp"
#include "halvorine_assets/embedded_assets.hpp"
#include "halvorine_policy.hpp"

namespace halvorine {

platform::Context make_context() {
  platform::AppConfiguration config = make_configuration();
  platform::AccessPolicy policy = make_access_policy(config.remote_url);
  const platform::AssetTable& assets = embedded_assets();
  return platform::Context{std::move(config), std::move(policy), assets};
}

}  // namespace halvorine
