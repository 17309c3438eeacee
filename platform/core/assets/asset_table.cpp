#include <brotli/decode.h>

#include <array>
#include <memory>

#include "asset_request.hpp"
#include "platform/assets.hpp"

namespace platform {
namespace {

// No embedded file comes near this; a stream that decodes to more is treated as corrupt rather
// than allowed to fill memory.
constexpr std::size_t max_decoded_size = std::size_t{64} << 20;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Decodes one complete stream with a decoder of its own. Anything but exactly one stream that
// ends with the data (an error, a truncated stream, trailing bytes, too much output) is nothing.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  std::vector<std::uint8_t> decoded;
  while (true) {
    // The decoder keeps its output until it is taken, so no output buffer has to be guessed.
    std::size_t available_out = 0;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = max_decoded_size - decoded.size() + 1;
      const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
      if (decoded.size() + size > max_decoded_size) return std::nullopt;
      decoded.insert(decoded.end(), chunk, chunk + size);
    }
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;
        return decoded;
      default:  // An error, or a stream that stops short: all input was given at once.
        return std::nullopt;
    }
  }
}

std::vector<std::pair<std::string, std::string>> response_headers(std::string_view content_type,
                                                                  std::string_view origin) {
  return {{"Content-Type", std::string(content_type)},
          {"Access-Control-Allow-Origin", std::string(origin)}};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  for (const AssetEntry& entry : entries_) {
    if (entry.key == key) return decode_brotli(entry.data);
  }
  return std::nullopt;
}

AssetResponse AssetTable::serve(std::string_view request_url, std::string_view origin) const {
  const std::string name = assets::requested_name(request_url, origin);
  const std::array<std::string, 4> candidates{
      assets::key_from_name(name),
      assets::key_from_name(name + ".html"),
      assets::key_from_name(name + "/index.html"),
      "/index.html",
  };
  for (const std::string& key : candidates) {
    if (auto body = get(key)) {
      // The requested name decides the type, not the entry a fallback found.
      const std::string type(assets::content_type(name, *body));
      return {200, type, response_headers(type, origin), std::move(*body)};
    }
  }

  const std::string message = "No embedded asset could be served for \"" + name + "\".\n";
  const std::string type = "text/plain";
  return {500, type, response_headers(type, origin), {message.begin(), message.end()}};
}

}  // namespace platform
