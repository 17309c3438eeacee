#pragma once

// The one diagnostic line that a fatal error writes before the process ends, whatever the
// operating system: "fatal error: <message> (at <file>:<line> in <function>)\n".

#include <source_location>
#include <string>
#include <string_view>

namespace platform::detail {

inline std::string fatal_line(std::string_view message, const std::source_location& where) {
  std::string line = "fatal error: ";
  line.append(message);
  line += " (at ";
  line += where.file_name();
  line += ':';
  line += std::to_string(where.line());
  line += " in ";
  line += where.function_name();
  line += ")\n";
  return line;
}

}  // namespace platform::detail
