#pragma once

#include "platform/app.hpp"

namespace halvorine {

// Runs once the window exists: gives the window's document the bridge script.
platform::Result<> setup(platform::App& app);

}  // namespace halvorine
