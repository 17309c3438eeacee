// Stands in, for the unit tests only, for the desktop backend's functions that the shell's
// objects name, while a target has no backend yet (the Windows build until platform/win32/
// holds one). The tests never reach them: they give the command handler a fake opener.

#include "platform/system.hpp"

namespace platform {

Result<> open_with_default_handler(const std::string&) {
  return fail("no desktop backend in this build");
}

}  // namespace platform
