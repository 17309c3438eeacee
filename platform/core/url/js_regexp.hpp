#pragma once

// Translation of the ECMAScript regular expressions that URL patterns carry (unicode-sets mode)
// into RE2 syntax. RE2 runs in linear time, so the few constructs it cannot express
// (backreferences, lookaround) are reported as errors rather than emulated.

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::js_regexp {

// Translates one user-supplied expression (the text between a group's parentheses) into an RE2
// expression with the same matches. The result never contains a capturing group.
Result<std::string> to_re2(std::string_view js_source);

// A literal code point in RE2 syntax.
void append_literal(std::string& out, char32_t c);
std::string literal(std::string_view utf8);

}  // namespace platform::js_regexp
