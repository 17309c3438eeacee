/*
 * Checks the URL parser and the host parser against shared conformance tables read from JSON, then
 * against a few hand-written inputs. Each table case becomes a string of differences, where an
 * empty string means it passed. A map of known failures decides whether a difference fails the
 * test or is tolerated. A listed case that starts to pass also fails, so entries are removed as
 * the parser improves. Missing data files skip the table tests, and the pass counts are printed to
 * the log.
 */
#include "platform/url.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

namespace {

using nlohmann::json;
using platform::Url;

// HALVORINE_TESTDATA_DIR must be defined when compiling; the conformance JSON files are looked up
// in its wpt subfolder.
const std::filesystem::path kWptDir = std::filesystem::path(HALVORINE_TESTDATA_DIR) / "wpt";

// Loads one conformance file; an absent file skips the calling test.
std::optional<json> load_wpt(const std::string& name) {
  std::ifstream in(kWptDir / name);
  if (!in) return std::nullopt;
  // json::parse throws on malformed content, so a file that exists but is broken fails the test
  // instead of skipping it.
  return json::parse(in);
}

// GTEST_SKIP returns from the test body, so the final reference is bound only when the file
// loaded. The name##_loaded optional owns the parsed data that the reference points into.
#define LOAD_WPT_OR_SKIP(var, name)                                             \
  auto var##_loaded = load_wpt(name);                                           \
  if (!var##_loaded) {                                                          \
    GTEST_SKIP() << "conformance data not found: " << (kWptDir / name).string() \
                 << " (the shared test data folder is absent)";                 \
  }                                                                             \
  const json& var = *var##_loaded

// Cases of urltestdata.json that this parser knowingly does not pass, keyed by input and base,
// each with the reason. The conformance test fails when a listed case starts to pass.
const std::map<std::pair<std::string, std::string>, std::string> kKnownUrlFailures = {};

// Cases of toascii.json that the host parser knowingly does not pass, with the reason.
const std::map<std::string, std::string> kKnownToAsciiFailures = {};

// Dumping input and base as JSON quotes them and escapes control characters, so whitespace-only or
// tab-laden inputs stay readable in failure messages.
std::string describe(const json& c) {
  std::ostringstream out;
  out << "input " << c["input"].dump();
  if (c.contains("base") && !c["base"].is_null()) out << " base " << c["base"].dump();
  return out.str();
}

// Compares one case and returns what differed, or "" when it passed.
std::string check_url_case(const json& c) {
  // A base that fails to parse is reported as its own difference, rather than letting the input be
  // parsed with no base.
  std::optional<Url> base;
  if (c.contains("base") && !c["base"].is_null()) {
    auto parsed = Url::parse(c["base"].get<std::string>());
    if (!parsed) return "base did not parse: " + parsed.error().message;
    base = std::move(*parsed);
  }
  auto url = Url::parse(c["input"].get<std::string>(), base ? &*base : nullptr);
  bool expect_failure = c.value("failure", false);
  // When failure is set, success means the parse failed; an unexpected success reports its href so
  // the message shows what was produced.
  if (expect_failure) return url ? "parsed, expected failure: " + url->href() : "";
  if (!url) return "failed: " + url.error().message;
  std::string diff;
  // Only fields the case lists are compared. Every mismatch is appended, so one message shows all
  // differing fields of a case.
  auto compare = [&](const char* field, const std::string& actual) {
    if (!c.contains(field)) return;
    std::string expected = c[field].get<std::string>();
    if (expected != actual)
      diff += std::string(field) + " '" + actual + "' != '" + expected + "'; ";
  };
  compare("href", url->href());
  compare("origin", url->origin());
  compare("protocol", url->protocol());
  compare("username", url->username());
  compare("password", url->password());
  compare("host", url->host());
  compare("hostname", url->hostname());
  compare("port", url->port());
  compare("pathname", url->pathname());
  compare("search", url->search());
  compare("hash", url->hash());
  return diff;
}

TEST(UrlConformance, UrlTestData) {
  LOAD_WPT_OR_SKIP(data, "urltestdata.json");
  // The special counters track cases whose expected protocol is a special scheme, to print a
  // separate pass rate for them.
  int total = 0, passed = 0, special_total = 0, special_passed = 0;
  std::set<std::pair<std::string, std::string>> seen_known;
  for (const json& c : data) {
    if (!c.is_object()) continue;
    ++total;
    std::string input = c["input"].get<std::string>();
    std::string base =
        c.contains("base") && !c["base"].is_null() ? c["base"].get<std::string>() : "";
    // The expected protocol keeps its trailing colon, so "https:" is cut to "https" before the
    // scheme check.
    bool special = c.contains("protocol") &&
                   platform::is_special_scheme(c["protocol"].get<std::string>().substr(
                       0, c["protocol"].get<std::string>().size() - 1));
    special_total += special;
    std::string diff = check_url_case(c);
    // Known failures are keyed by input and base, with a missing or null base as the empty string
    // computed above.
    auto known = kKnownUrlFailures.find({input, base});
    // Passed and unlisted is fine; passed but listed fails so the stale entry gets removed; failed
    // and listed is tolerated; failed and unlisted reports the differences.
    if (diff.empty()) {
      ++passed;
      special_passed += special;
      EXPECT_EQ(known, kKnownUrlFailures.end())
          << describe(c) << " now passes: remove it from the known failures";
    } else if (known == kKnownUrlFailures.end()) {
      ADD_FAILURE() << describe(c) << ": " << diff;
    }
  }
  std::printf("urltestdata.json: %d of %d cases pass (special schemes: %d of %d)\n", passed, total,
              special_passed, special_total);
}

TEST(UrlConformance, ToAsciiThroughHostParser) {
  LOAD_WPT_OR_SKIP(data, "toascii.json");
  int total = 0, passed = 0;
  for (const json& c : data) {
    if (!c.is_object()) continue;
    ++total;
    std::string input = c["input"].get<std::string>();
    auto host = platform::parse_host(input, false);
    std::string diff;
    // A null output means the host parser must reject the input.
    if (c["output"].is_null()) {
      if (host) diff = "parsed as '" + *host + "', expected failure";
    } else if (!host) {
      diff = "failed: " + host.error().message;
    } else if (*host != c["output"].get<std::string>()) {
      diff = "'" + *host + "' != '" + c["output"].get<std::string>() + "'";
    }
    auto known = kKnownToAsciiFailures.find(input);
    if (diff.empty()) {
      ++passed;
      EXPECT_EQ(known, kKnownToAsciiFailures.end())
          << json(input).dump() << " now passes: remove it from the known failures";
    } else if (known == kKnownToAsciiFailures.end()) {
      ADD_FAILURE() << "host " << json(input).dump() << ": " << diff;
    }
  }
  std::printf("toascii.json: %d of %d cases pass\n", passed, total);
}

// Each input repeats one piece 100000 times. The test checks only that parsing returns, with the
// expected success or error, so finishing at all is part of what is checked.
TEST(UrlRobustness, HugeInputsEndInResultsOrErrors) {
  struct Case {
    std::string input;
    bool parses;
    const char* shows;
  };
  std::string dots;
  for (int i = 0; i < 100000; ++i) dots += "../";
  std::string labels;
  for (int i = 0; i < 100000; ++i) labels += "a.";
  const Case cases[] = {
      {"https://h/" + dots + "x", true, "many dot segments shorten the path one by one"},
      {"https://" + labels + "com/", true, "a host of many labels"},
      {"https://" + std::string(100000, '9') + "/", false, "an IPv4 number far beyond 32 bits"},
      {"https://0x" + std::string(100000, 'f') + "/", false, "a huge hexadecimal IPv4 number"},
      {"https://[" + std::string(100000, ':') + "]/", false, "an IPv6 address of colons only"},
      {"https://" + std::string(100000, '%') + "/", false,
       "percent signs are forbidden in domains"},
      {"https://\xc3\xa9" + std::string(100000, 'a') + "/", false,
       "a non-ASCII label too long for the IDNA library"},
      {"https://\xc3\xa9" + std::string(200, 'a') + "/", true,
       "a long non-ASCII label: the DNS length limit is not applied"},
      {"foo:" + std::string(100000, ' ') + "#", true, "an opaque path of spaces"},
      {std::string(100000, '\t'), false, "only removable code points, then nothing to parse"},
      {"https://h/?" + std::string(100000, '\xff'), true, "invalid UTF-8 becomes U+FFFD, encoded"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Url::parse(c.input).has_value(), c.parses) << c.shows;
  }
}

TEST(UrlParse, RelativeInputNeedsAUsableBase) {
  EXPECT_FALSE(Url::parse("/path")) << "no base";
  auto opaque = Url::parse("mailto:someone@example.com");
  ASSERT_TRUE(opaque);
  // A relative path cannot be resolved against a base whose path is opaque, so this fails even
  // though a base is given.
  EXPECT_FALSE(Url::parse("other", &*opaque)) << "a base with an opaque path";
  auto with_fragment = Url::parse("#top", &*opaque);
  ASSERT_TRUE(with_fragment) << "only a fragment may be resolved against an opaque path";
  // The fragment is attached to the base's href, which is otherwise kept as it was.
  EXPECT_EQ(with_fragment->href(), "mailto:someone@example.com#top");
}
}  // namespace
