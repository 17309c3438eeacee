#pragma once

#include <expected>
#include <source_location>
#include <string>
#include <string_view>

namespace platform {

// An expected failure, carried as a value. Anything that cannot be handled ends in fatal().
struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// Writes one diagnostic (the message and where it was detected) to standard error and ends the
// process at once: no unwinding, no destructors, no flushing of buffered streams.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace platform
