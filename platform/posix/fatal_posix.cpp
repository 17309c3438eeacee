#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fatal_line.hpp"
#include "platform/error.hpp"

namespace platform {

[[noreturn]] void fatal(std::string_view message, std::source_location where) {
  // One unbuffered write, so the line is out even though nothing is flushed afterwards.
  const std::string line = detail::fatal_line(message, where);
  for (std::string_view rest = line; !rest.empty();) {
    ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  std::abort();
}

}  // namespace platform
