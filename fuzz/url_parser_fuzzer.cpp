// The URL parser on any input, alone and against a base, and the setters' entry into the
// parser. A parsed URL's serialization must parse again to itself.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>

#include "fuzz_check.hpp"
#include "platform/url.hpp"

namespace {

void read_everything(const platform::Url& url) {
  // Getters must cope with every record the parser can make.
  (void)url.origin();
  (void)url.protocol();
  (void)url.host();
  (void)url.hostname();
  (void)url.port();
  (void)url.pathname();
  (void)url.search();
  (void)url.hash();
}

void check_round_trip(const platform::Url& url) {
  const std::string href = url.href();
  auto again = platform::Url::parse(href);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->href() == href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string base_text = input.ConsumeRandomLengthString(1024);
  const std::string setter_value = input.ConsumeRandomLengthString(1024);
  const auto state = input.ConsumeIntegralInRange<int>(0, 7);
  const std::string text = input.ConsumeRemainingBytesAsString();

  auto url = platform::Url::parse(text);
  if (url) {
    read_everything(*url);
    check_round_trip(*url);
  }

  auto base = platform::Url::parse(base_text);
  if (!base) return 0;
  auto relative = platform::Url::parse(text, &*base);
  if (!relative) return 0;
  read_everything(*relative);
  check_round_trip(*relative);

  // A setter may leave the record part-changed on failure; it must still be readable.
  (void)relative->parse_component(setter_value, static_cast<platform::Url::State>(state));
  read_everything(*relative);
  (void)relative->href();
  return 0;
}
