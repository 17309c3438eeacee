#include "hand_over.hpp"
#include "platform/system.hpp"

namespace platform {

bool hand_to_desktop(std::string url) {
  // Made once and never destroyed: a launch may still be under way when the program ends, and
  // the process takes the thread with it then.
  static detail::HandOver* const desktop =
      new detail::HandOver([](const std::string& each) { (void)open_with_default_handler(each); });
  return desktop->submit(std::move(url));
}

}  // namespace platform
