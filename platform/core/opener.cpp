#include "platform/plugins/opener.hpp"

namespace platform::plugins {

Plugin opener() { return Plugin{"opener", {}, nullptr}; }

}  // namespace platform::plugins
