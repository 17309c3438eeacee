#include "context.hpp"

#include "configuration.hpp"
#if HALVORINE_HAVE_ASSETS
#include "halvorine_assets/embedded_assets.hpp"
#endif

namespace halvorine {

platform::Context make_context() {
  platform::AppConfiguration config = make_configuration();
  platform::AccessPolicy policy;
#if HALVORINE_HAVE_ASSETS
  const platform::AssetTable& assets = embedded_assets();
#else
  const platform::AssetTable assets{{}};
#endif
  return platform::Context{std::move(config), std::move(policy), assets};
}

}  // namespace halvorine
