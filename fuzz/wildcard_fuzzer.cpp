// The label wildcard matcher against a plain dynamic-programming matcher of the same rule.

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz_check.hpp"
#include "platform/wildcard.hpp"

namespace {

// Whole-text match where "*" is any run, the empty run included; quadratic but obviously right.
bool reference_match(std::string_view pattern, std::string_view text) {
  std::vector<char> row(text.size() + 1, 0), next(text.size() + 1, 0);
  row[0] = 1;  // The empty pattern matches the empty text.
  for (char p : pattern) {
    next.assign(text.size() + 1, 0);
    if (p == '*') {
      char any = 0;
      for (std::size_t t = 0; t <= text.size(); ++t) next[t] = any = any || row[t];
    } else {
      for (std::size_t t = 1; t <= text.size(); ++t) next[t] = row[t - 1] && text[t - 1] == p;
    }
    row.swap(next);
  }
  return row[text.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string pattern = input.ConsumeRandomLengthString(512);
  const std::string text = input.ConsumeRemainingBytesAsString();
  if (text.size() > 2048) return 0;
  FUZZ_CHECK(platform::wildcard_match(pattern, text) == reference_match(pattern, text));
  return 0;
}
