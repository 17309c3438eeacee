#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/error.hpp"

namespace platform {

// Runs `job` on a new thread with a stack of `stack_bytes`, named `name`, and waits for it.
// Fails only when the thread cannot be created; the text then carries the system's error.
Result<> run_on_thread_and_join(std::string_view name, std::size_t stack_bytes,
                                std::move_only_function<void()> job);

}  // namespace platform
