#include <windows.h>

#include <string>

#include "fatal_line.hpp"
#include "platform/error.hpp"

namespace platform {
namespace {

// The fail-fast service: the kernel ends the process at once, without running exception
// handlers, and reports it as a fail-fast (STATUS_STACK_BUFFER_OVERRUN) with this reason. The
// compiler has no intrinsic for it here, so this is what the intrinsic compiles to.
[[noreturn]] void fast_fail(unsigned int code) {
  asm volatile("int $0x29" : : "c"(code) : "memory");
  __builtin_unreachable();
}

}  // namespace

[[noreturn]] void fatal(std::string_view message, std::source_location where) {
  // One write straight to the handle, so the line is out even though nothing is flushed.
  const std::string line = detail::fatal_line(message, where);
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error && error != INVALID_HANDLE_VALUE) {
    for (std::string_view rest = line; !rest.empty();) {
      DWORD written = 0;
      if (!WriteFile(error, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
          written == 0)
        break;
      rest.remove_prefix(written);
    }
  }
  fast_fail(FAST_FAIL_FATAL_APP_EXIT);
}

}  // namespace platform
