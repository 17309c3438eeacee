#pragma once

#include <functional>
#include <string>

#include "platform/error.hpp"
#include "platform/invocation.hpp"

namespace halvorine {

// Hands a URL to the system; the outcome is not the page's business.
using UrlOpener = std::function<void(const std::string& url)>;

// The command handler: close_app, minimize_app, show_window, start_drag and open_url, which hands
// over only the URLs that openable_urls() lets out and refuses the rest. Answers
// every name it recognises before returning true; returns false, unanswered, for any other.
bool dispatch(platform::Invocation invocation, const UrlOpener& open_url);

// dispatch() with the desktop's own URL hand-over; what start-up registers.
bool handle_command(platform::Invocation invocation);

// The `url` argument of open_url, or the reason it cannot be had.
platform::Result<std::string> decode_url_argument(const platform::InvokeBody& body);

}  // namespace halvorine
