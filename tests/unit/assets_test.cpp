// The embedded asset table as the asset scheme uses it, on a table built from src/ with an
// origin of its own, and on small tables of deliberately broken streams.

#include "platform/assets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_assets/embedded_assets.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using Bytes = std::vector<std::uint8_t>;

// The asset scheme's own origin. Serving is given this origin, and every response must echo it as
// the allowed origin.
constexpr std::string_view origin = "app://localhost";
// The text that the test table replaces with its remote origin in .html files.
constexpr std::string_view placeholder = "@HALVORINE_REMOTE_ORIGIN@";
// The test table's remote origin. The serve cases also use it as a foreign origin, to show that
// such a URL gets the root page.
constexpr std::string_view test_remote_origin = "https://other.example.test:8443";

const fs::path& source_dir() {
  // The path is built once and reused; every test compares the table against the files below src/.
  static const fs::path dir = fs::path(HALVORINE_SOURCE_DIR) / "src";
  return dir;
}

const platform::AssetTable& table() { return halvorine_test::embedded_assets(); }

std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search moves on by one character, so overlapping matches all count. For example,
// count("aaa", "aa") is 2.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the placeholder is
  // not replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What the test table must hold under a key: the source file's bytes, with the test table's
// remote origin in place of the placeholder in pages.
std::string expected_content(std::string_view key) {
  // Keys begin with "/", which is dropped here so the key joins onto the source folder as a
  // relative path.
  std::string content = read_text(source_dir() / key.substr(1));
  if (key.ends_with(".html")) content = replace_all(content, placeholder, test_remote_origin);
  return content;
}

// Returns the stored bytes under a key, not the decoded content. A missing key marks the test
// failed and gives an empty span so the test can go on.
std::span<const std::uint8_t> stream_of(std::string_view key) {
  for (const auto& entry : table().entries()) {
    if (entry.key == key) return entry.data;
  }
  ADD_FAILURE() << "no entry " << key;
  return {};
}

void expect_headers(const platform::AssetResponse& response, std::string_view type) {
  EXPECT_EQ(response.content_type, type);
  // A response carries exactly these two headers, in this order.
  EXPECT_THAT(response.headers,
              ElementsAre(Pair("Content-Type", type), Pair("Access-Control-Allow-Origin", origin)));
}

TEST(AssetTable, HoldsEveryFileOfTheSourceFolderAsItsBytes) {
  std::set<std::string> files;
  for (const auto& file : fs::recursive_directory_iterator(source_dir())) {
    if (file.is_regular_file()) {
      // Each file becomes a key of the form "/" plus its path relative to src/, with forward
      // slashes on every platform.
      files.insert("/" + file.path().lexically_relative(source_dir()).generic_string());
    }
  }
  std::set<std::string> keys;
  for (const auto& entry : table().entries()) keys.insert(std::string(entry.key));
  EXPECT_EQ(keys, files);

  for (const auto& entry : table().entries()) {
    SCOPED_TRACE(entry.key);
    const auto decoded = table().get(entry.key);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(text_of(*decoded), expected_content(entry.key));
    // The table is meant to be stored compressed, not merely wrapped.
    EXPECT_LT(entry.data.size(), decoded->size());
  }
}

TEST(AssetTable, PagesCarryTheTableRemoteOriginWhereverThePlaceholderStood) {
  const fs::path page = source_dir() / "index.html";
  // The test is skipped instead of failing while the page is still missing.
  if (!fs::exists(page)) GTEST_SKIP() << "src/index.html does not exist yet";
  const std::size_t placeholders = count(read_text(page), placeholder);
  EXPECT_GT(placeholders, 0u);

  const auto served = table().get("/index.html");
  ASSERT_TRUE(served.has_value());
  // Each placeholder in the source must have become exactly one copy of the remote origin, with
  // none left behind.
  EXPECT_EQ(count(text_of(*served), test_remote_origin), placeholders);
  EXPECT_EQ(count(text_of(*served), placeholder), 0u);
}

TEST(AssetTable, LooksUpKeysExactly) {
  EXPECT_TRUE(table().get("/styles.css").has_value());
  // A leading slash is required, and case, a trailing slash and a folder name all count; the empty
  // key finds nothing.
  for (const std::string_view key : {"styles.css", "/Styles.css", "/styles.css/", "/assets", ""}) {
    EXPECT_FALSE(table().get(key).has_value()) << key;
  }
}

struct ServeCase {
  std::string_view shows;
  std::string url;
  std::string_view served_key;  // the entry whose content is the body
  std::string_view content_type;
};

TEST(AssetTable, ServesRequestsByTheirPath) {
  const std::string at = std::string(origin);
  // Every case answers 200, because a path with no entry falls back to the loader page. The
  // content type follows the requested name, not the served file. For example, "/missing.svg" gets
  // index.html labelled image/svg+xml. A ".." segment keeps the path from matching anything, so it
  // also gets the loader page.
  const ServeCase cases[] = {
      {"the root is the loader page", at + "/", "/index.html", "text/html"},
      {"the bare origin is the root", at, "/index.html", "text/html"},
      {"a name without extension finds its page", at + "/index", "/index.html", "text/html"},
      {"a fallback under an .svg name is labelled as an image", at + "/missing.svg", "/index.html",
       "image/svg+xml"},
      {"query and fragment play no part", at + "/styles.css?x=1#top", "/styles.css", "text/css"},
      {"a fragment hides a later ?", at + "/styles.css#top?x=1", "/styles.css", "text/css"},
      {"the path is percent-decoded", at + "/%73tyles.css", "/styles.css", "text/css"},
      {"keys compare case-sensitively", at + "/Styles.css", "/index.html", "text/html"},
      {"a folder has no entry of its own", at + "/assets/", "/index.html", "text/html"},
      {"one trailing slash is dropped", at + "/assets/vite.svg/", "/assets/vite.svg",
       "image/svg+xml"},
      {"an unregistered extension is labelled as a page", at + "/main.ts", "/main.ts", "text/html"},
      {"a backslash separates segments", at + "/assets\\vite.svg", "/assets/vite.svg",
       "image/svg+xml"},
      {"so does an encoded one", at + "/assets%5Ctypescript.svg", "/assets/typescript.svg",
       "image/svg+xml"},
      {"empty and . segments are dropped", at + "/assets//./vite.svg", "/assets/vite.svg",
       "image/svg+xml"},
      {"encoded . segments too", at + "/assets/%2E/morva.svg", "/assets/morva.svg",
       "image/svg+xml"},
      {".. stays a segment and climbs nowhere", at + "/assets/../styles.css", "/index.html",
       "text/html"},
      {"nor out of the folder", at + "/../index.html", "/index.html", "text/html"},
      {"an invalid escape is kept as it is", at + "/%zztyles.css", "/index.html", "text/html"},
      {"bytes that are no UTF-8 match nothing", at + "/%FFstyles.css", "/index.html", "text/html"},
      {"another origin is the root", "https://other.example.test:8443/styles.css", "/index.html",
       "text/html"},
      {"a host that merely begins like ours is another origin", at + "s/styles.css", "/index.html",
       "text/html"},
  };
  for (const ServeCase& c : cases) {
    SCOPED_TRACE(std::string(c.shows) + ": " + c.url);
    const platform::AssetResponse response = table().serve(c.url, origin);
    EXPECT_EQ(response.status, 200);
    expect_headers(response, c.content_type);
    EXPECT_EQ(text_of(response.body), expected_content(c.served_key));
  }
}

// A table of real streams and broken ones, under keys that lead from each to a fallback.
struct BrokenStreams {
  Bytes garbage{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x13, 0x37};
  Bytes truncated;
  Bytes trailing_byte;
  std::vector<platform::AssetEntry> entries;

  // truncated holds the first half of the stylesheet's stored stream. trailing_byte holds the
  // whole stream plus one zero byte.
  BrokenStreams() {
    const auto css = stream_of("/styles.css");
    truncated.assign(css.begin(), css.begin() + static_cast<std::ptrdiff_t>(css.size() / 2));
    trailing_byte.assign(css.begin(), css.end());
    trailing_byte.push_back(0);
    // Each broken key is paired with a key it falls through to. A request for "/garbage" reaches
    // "/garbage.html", which holds the stylesheet's stream. "/trailing-byte" reaches
    // "/trailing-byte/index.html", which holds main.ts. The others reach the loader page.
    entries = {
        {"/garbage", garbage},
        {"/garbage.html", css},
        {"/truncated.svg", truncated},
        {"/trailing-byte", trailing_byte},
        {"/trailing-byte/index.html", stream_of("/main.ts")},
        {"/empty.css", {}},
        {"/index.html", stream_of("/index.html")},
    };
  }
};

TEST(AssetTable, AStreamThatDoesNotDecodeFallsThroughToTheNextCandidate) {
  const BrokenStreams broken;
  const platform::AssetTable fixture(broken.entries);
  for (const std::string_view key :
       {"/garbage", "/truncated.svg", "/trailing-byte", "/empty.css"}) {
    EXPECT_FALSE(fixture.get(key).has_value()) << key;
  }

  const struct {
    std::string_view name;
    std::string_view served_key;
    std::string_view content_type;
  } cases[] = {
      {"garbage", "/styles.css", "application/octet-stream"},
      {"truncated.svg", "/index.html", "image/svg+xml"},
      {"trailing-byte", "/main.ts", "application/octet-stream"},
      {"empty.css", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto response = fixture.serve(std::string(origin) + "/" + std::string(c.name), origin);
    EXPECT_EQ(response.status, 200);
    expect_headers(response, c.content_type);
    EXPECT_EQ(text_of(response.body), expected_content(c.served_key));
  }
}

// The only entry is the loader page, and it does not decode. Every request runs out of candidates
// and gets a 500 whose plain-text body quotes the name the request was turned into.
TEST(AssetTable, WithoutALoaderPageAnswersAServerErrorNamingTheRequestedName) {
  const Bytes garbage{0xFF, 0xFF, 0xFF, 0xFF};
  const platform::AssetEntry entries[] = {{"/index.html", garbage}};
  const platform::AssetTable fixture(entries);

  // The body shows which name a request was turned into.
  const struct {
    std::string_view url_path;
    std::string_view name;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/assets/", "assets"},
      {"/a%2Fb\\c", "a/b\\c"},
      {"/x?%FF#y", "x"},
      {"/caf%C3%A9", "caf\xC3\xA9"},
      {"/%E2%82%28", "\xEF\xBF\xBD("},  // the byte that breaks a sequence starts the next
      {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/%F0%9F%98", "\xEF\xBF\xBD"},
      {"/%FF%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/%zz%4", "%zz%4"},
      {"/50%25", "50%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url_path);
    const auto response = fixture.serve(std::string(origin) + std::string(c.url_path), origin);
    EXPECT_EQ(response.status, 500);
    expect_headers(response, "text/plain");
    EXPECT_THAT(text_of(response.body), HasSubstr("\"" + std::string(c.name) + "\""));
  }
}

TEST(AssetTable, ServesFromManyThreadsAtOnce) {
  const std::string page = expected_content("/index.html");
  const std::string stylesheet = expected_content("/styles.css");
  // Each thread counts mismatches in its own slot, so no two threads write to the same counter.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Whether a request asks for the stylesheet or the root alternates with i + t. At the same
        // step, neighbouring threads therefore ask for different files.
        const bool odd = (i + t) % 2 == 1;
        const auto response =
            table().serve(odd ? "app://localhost/styles.css" : "app://localhost/", origin);
        if (text_of(response.body) != (odd ? stylesheet : page)) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_THAT(mismatches, ::testing::Each(0));
}

}  // namespace
