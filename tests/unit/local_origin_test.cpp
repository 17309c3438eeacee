// The local pages' origin is one name, spelled by each backend in its own way; what the remote
// application's team is told to allow in its framing policy must name exactly those spellings.

#include "local_origin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

using platform::detail::custom_scheme_origin;
using platform::detail::http_form_origin;

// Reads the whole file as bytes; a missing file gives an empty string, which the test's ASSERT
// catches.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LocalOrigin, BothSpellingsComeFromTheOneName) {
  EXPECT_EQ(custom_scheme_origin(), "app://localhost");
  EXPECT_EQ(http_form_origin(), "http://app.localhost");
}

// Each document must show exactly one policy line and nothing else starting with
// "Content-Security-Policy:": the header built from the two origin functions. HALVORINE_SOURCE_DIR
// must name the source root at build time.
TEST(LocalOrigin, TheFramingPolicyInTheDocumentsNamesBothSpellings) {
  const std::string policy = "Content-Security-Policy: frame-ancestors " + custom_scheme_origin() +
                             " " + http_form_origin();
  for (const char* document : {"README.md", "docs/remote-application.md"}) {
    SCOPED_TRACE(document);
    const std::string text = read(std::filesystem::path(HALVORINE_SOURCE_DIR) / document);
    ASSERT_FALSE(text.empty());
    // Every policy line the document shows is the one to send.
    std::vector<std::string> lines;
    // With multiline, ^ and $ match at each line break, not only at the ends of the text.
    const std::regex line("^Content-Security-Policy:.*$", std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it)
      lines.push_back(it->str());
    EXPECT_EQ(lines, std::vector<std::string>{policy});
  }
}

}  // namespace

namespace {

TEST(LocalOrigin, OneAnswerForEverySpellingOfTheSameOrigin) {
  using platform::detail::LocalOrigin;
  struct Row {
    const char* url;
    bool http_form;  // local to "http://app.localhost"
    bool custom;     // local to "app://localhost"
  };
  const Row rows[] = {
      {"http://app.localhost/index.html", true, false},
      // What an engine makes of these is the same origin: its canonical form says so.
      {"http://APP.localhost/index.html", true, false},
      {"HTTP://app.localhost/index.html", true, false},
      {"http://app.localhost:80/index.html", true, false},
      {"http://app.localhost?x=1", true, false},
      {"http://app.localhost#top", true, false},
      {"http://app.localhost", true, false},
      {"http://user@app.localhost/index.html", true, false},
      {"http://app.localhost:8080/", false, false},
      {"https://app.localhost/", false, false},
      {"http://app.localhost.evil.test/", false, false},
      {"http://evil.test/?http://app.localhost/", false, false},
      {"http://app.localhost@evil.test/", false, false},
      {"app://localhost/index.html", false, true},
      {"app://localhost", false, true},
      {"app://localhost?x=1", false, true},
      {"app://localhostile/index.html", false, false},
      {"app://localhost.evil.test/", false, false},
      {"app://localhost:1/", false, false},
      {"app://localhost@evil/", false, false},
      {"about:blank", false, false},
      {"", false, false},
  };
  const LocalOrigin http_form("http://app.localhost");
  const LocalOrigin custom("app://localhost");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(http_form.contains(row.url), row.http_form);
    EXPECT_EQ(custom.contains(row.url), row.custom);
  }
}

// The asset table reads one spelling: whatever form the engine handed over, the same entry.
TEST(LocalOrigin, SpellsEveryLocalAddressTheOneWayTheAssetTableReads) {
  using platform::detail::LocalOrigin;
  const LocalOrigin http_form("http://app.localhost");
  const LocalOrigin custom("app://localhost");
  struct Row {
    // A reference, valid because both origins are declared before the rows and outlive them.
    const LocalOrigin& origin;
    const char* url;
    std::optional<std::string> spelled;
  };
  const Row rows[] = {
      {http_form, "http://APP.localhost/main.ts", "http://app.localhost/main.ts"},
      {http_form, "http://app.localhost:80/main.ts", "http://app.localhost/main.ts"},
      {http_form, "http://user@app.localhost/a/../styles.css?v=2#x",
       "http://app.localhost/styles.css?v=2"},
      {http_form, "http://app.localhost?x=1", "http://app.localhost/?x=1"},
      {http_form, "http://app.localhost/%E2%9C%93 b", "http://app.localhost/%E2%9C%93%20b"},
      {http_form, "http://app.localhost.evil.test/main.ts", std::nullopt},
      {custom, "app://localhost/index.html", "app://localhost/index.html"},
      {custom, "app://localhost", "app://localhost"},
      {custom, "app://other/main.ts", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(row.origin.spelled(row.url), row.spelled);
  }
}

}  // namespace
