#pragma once

#include "platform/access_policy.hpp"
#include "platform/assets.hpp"
#include "platform/config.hpp"

namespace platform {

// Everything an application brings to the platform, built once at start-up and then only read.
struct Context {
  AppConfiguration config;
  AccessPolicy policy;
  AssetTable assets;
};

}  // namespace platform
