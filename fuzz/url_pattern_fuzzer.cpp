// The URL pattern constructor on any pattern string (with and without a base URL and case
// folding), and test() and exec() of what compiled against any URL.

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.hpp"
#include "platform/url_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool ignore_case = input.ConsumeBool();
  const bool with_base = input.ConsumeBool();
  const std::string base = input.ConsumeRandomLengthString(256);
  const std::string pattern_text = input.ConsumeRandomLengthString(1024);
  const std::string url = input.ConsumeRemainingBytesAsString();

  std::optional<std::string_view> base_url;
  if (with_base) base_url = base;
  auto pattern =
      platform::UrlPattern::compile(pattern_text, base_url, {.ignore_case = ignore_case});
  if (!pattern) return 0;

  const bool matched = pattern->test(url);
  const auto result = pattern->exec(url);
  FUZZ_CHECK(matched == result.has_value());
  const bool matched_with_base = pattern->test(url, base_url);
  FUZZ_CHECK(matched_with_base == pattern->exec(url, base_url).has_value());

  // The normalised component patterns compile again as a dictionary.
  platform::UrlPatternInit init{pattern->protocol(), pattern->username(), pattern->password(),
                                pattern->hostname(), pattern->port(),     pattern->pathname(),
                                pattern->search(),   pattern->hash(),     std::nullopt};
  auto recompiled = platform::UrlPattern::compile(init, {.ignore_case = ignore_case});
  FUZZ_CHECK(recompiled.has_value());
  FUZZ_CHECK(recompiled->test(url) == matched);
  return 0;
}
