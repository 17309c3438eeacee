// The asset scheme's side of a request: any URL the web view may ask for, against the product's
// own table, and against a table whose one stream is arbitrary (a corrupt or hostile stream
// must be refused, never decoded past its bounds).

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>

#include "asset_request.hpp"
#include "fuzz_check.hpp"
#include "halvorine_assets/embedded_assets.hpp"

namespace {

constexpr std::string_view kOrigin = "app://localhost";

void check_response(const platform::AssetResponse& response) {
  FUZZ_CHECK(response.status == 200 || response.status == 500);
  FUZZ_CHECK(!response.headers.empty());
  FUZZ_CHECK(response.headers.front().first == "Content-Type");
  FUZZ_CHECK(response.headers.front().second == response.content_type);
}

void check_key(const std::string& key) {
  // Keys are absolute, with neither empty nor "." segments: what the table was built with.
  FUZZ_CHECK(!key.empty() && key.front() == '/');
  FUZZ_CHECK(key == "/" || key.back() != '/');
  FUZZ_CHECK(key.find("//") == std::string::npos);
  FUZZ_CHECK(key.find("/./") == std::string::npos && !key.ends_with("/."));
  FUZZ_CHECK(key.find('\\') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string url = input.ConsumeRandomLengthString(4096);
  const std::vector<std::uint8_t> stream = input.ConsumeRemainingBytes<std::uint8_t>();

  const std::string name = platform::assets::requested_name(url, kOrigin);
  check_key(platform::assets::key_from_name(name));

  const platform::AssetTable& product = halvorine::embedded_assets();
  const platform::AssetResponse served = product.serve(url, kOrigin);
  check_response(served);
  // The product's table has a loader page, so every request finds something.
  FUZZ_CHECK(served.status == 200);

  const std::array<platform::AssetEntry, 1> entries{{{"/index.html", stream}}};
  const platform::AssetTable arbitrary{entries};
  check_response(arbitrary.serve(url, kOrigin));
  return 0;
}
