/*
 * Checks UrlPattern against the shared urlpatterntestdata.json conformance data, then against
 * focused cases for the access policy's remote origins, exec groups, regular-expression
 * translation, pattern-string round trips and very large input. For the conformance data, the file
 * is read and its lone surrogates repaired. Each case's pattern is compiled as the script API
 * would take its arguments (compile_case). Each component's pattern string is compared with the
 * expected one, or with a default rebuilt from the case (default_expected_component), before
 * test() and exec() run on the inputs (run_inputs). check_pattern_case joins every difference into
 * one text, which the conformance test weighs against the list of known failures.
 */
#include "platform/url_pattern.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/access_policy.hpp"
#include "platform/url.hpp"

namespace {

using nlohmann::json;
using platform::UrlPattern;
using platform::UrlPatternInit;
using platform::UrlPatternOptions;

// Folder of the shared web-platform test data; the conformance test is skipped when its file is
// absent there.
const std::filesystem::path kWptDir = std::filesystem::path(HALVORINE_TESTDATA_DIR) / "wpt";
// The eight components, in the order the checks compare and report them.
constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// Cases of urlpatterntestdata.json that are knowingly not passed, by their index in the file,
// each with the reason. The conformance test fails when a listed case starts to pass.
const std::map<std::size_t, std::string> kKnownPatternFailures = {};

// The data holds lone UTF-16 surrogates, which JSON parsers refuse and which a URL pattern reads
// as U+FFFD (its strings are scalar-value strings): replace them before parsing.
json parse_with_lone_surrogates(const std::string& text) {
  auto hex4 = [&](std::size_t at) -> std::optional<unsigned> {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      value = value * 16 + std::stoi(std::string(1, text[i]), nullptr, 16);
    }
    return value;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    auto unit = hex4(i);
    if (!unit || *unit < 0xD800 || *unit > 0xDFFF) {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    auto low = hex4(i + 6);
    if (*unit <= 0xDBFF && low && *low >= 0xDC00 && *low <= 0xDFFF) {
      out.append(text, i, 12);
      i += 12;
    } else {
      out += "\\uFFFD";
      i += 6;
    }
  }
  return json::parse(out);
}

// Maps a case's key to the matching optional field of init, so one table serves both reading and
// writing; an unknown key gives nullptr.
std::optional<std::string>* init_field(UrlPatternInit& init, std::string_view key) {
  if (key == "protocol") return &init.protocol;
  if (key == "username") return &init.username;
  if (key == "password") return &init.password;
  if (key == "hostname") return &init.hostname;
  if (key == "port") return &init.port;
  if (key == "pathname") return &init.pathname;
  if (key == "search") return &init.search;
  if (key == "hash") return &init.hash;
  if (key == "baseURL") return &init.base_url;
  return nullptr;
}

UrlPatternInit to_init(const json& object) {
  UrlPatternInit init;
  for (auto& [key, value] : object.items()) {
    // Keys without a field are ignored; each known key must hold a string.
    if (auto* f = init_field(init, key)) *f = value.get<std::string>();
  }
  return init;
}

json to_json(const UrlPatternInit& init) {
  json out = json::object();
  for (const char* key : {"protocol", "username", "password", "hostname", "port", "pathname",
                          "search", "hash", "baseURL"}) {
    // The const_cast only lets init_field be shared; the field is read here, never written.
    auto* f = init_field(const_cast<UrlPatternInit&>(init), key);
    // Absent fields are left out, so the JSON holds only the keys the dictionary set.
    if (*f) out[key] = **f;
  }
  return out;
}

// A name not listed falls through to hash; every caller here passes a name from kComponents.
const std::string& pattern_component(const UrlPattern& p, std::string_view name) {
  if (name == "protocol") return p.protocol();
  if (name == "username") return p.username();
  if (name == "password") return p.password();
  if (name == "hostname") return p.hostname();
  if (name == "port") return p.port();
  if (name == "pathname") return p.pathname();
  if (name == "search") return p.search();
  return p.hash();
}

const platform::UrlPatternComponentResult& result_component(const platform::UrlPatternResult& r,
                                                            std::string_view name) {
  if (name == "protocol") return r.protocol;
  if (name == "username") return r.username;
  if (name == "password") return r.password;
  if (name == "hostname") return r.hostname;
  if (name == "port") return r.port;
  if (name == "pathname") return r.pathname;
  if (name == "search") return r.search;
  return r.hash;
}

// The URL getter values that a pattern inherits from its base URL, as the data's harness
// computes them when a case leaves them out.
std::optional<std::string> base_component(const std::string& base, std::string_view name) {
  // A base that does not parse contributes nothing, leaving the default "*".
  auto url = platform::Url::parse(base);
  if (!url) return std::nullopt;
  if (name == "protocol") return url->scheme();
  if (name == "hostname") return url->hostname();
  if (name == "port") return url->port();
  if (name == "pathname") return url->pathname();
  // The first character of a non-empty search or hash is dropped, so a value "?q=1" yields "q=1";
  // an empty one stays empty.
  if (name == "search") return url->search().empty() ? "" : url->search().substr(1);
  if (name == "hash") return url->hash().empty() ? "" : url->hash().substr(1);
  // Username, password and other names get nothing from the base.
  return std::nullopt;
}

// The pattern string a case expects for a component it does not list.
std::string default_expected_component(const json& c, std::string_view name) {
  const json& pattern = c["pattern"];
  // A component listed as exactly empty expects the empty string before anything else is
  // considered.
  if (c.contains("exactly_empty_components")) {
    for (const json& e : c["exactly_empty_components"]) {
      if (e == name) return "";
    }
  }
  std::optional<std::string> base;
  // The base is the dictionary's own baseURL, or else a string second argument.
  if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL")) {
    base = pattern[0]["baseURL"].get<std::string>();
  } else if (pattern.size() > 1 && pattern[1].is_string()) {
    base = pattern[1].get<std::string>();
  }
  // A non-empty value written in the dictionary is expected back as written; an empty one falls
  // through to the base or "*".
  if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains(name) &&
      !pattern[0][std::string(name)].get<std::string>().empty()) {
    return pattern[0][std::string(name)].get<std::string>();
  }
  static const std::map<std::string_view, std::vector<std::string>> kEarlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  // Username and password are never inherited.
  if (base && name != "username" && name != "password") {
    bool earlier_set = false;
    // For a string pattern with a base argument nothing counts as set, so every other component
    // falls back to the base's value.
    if (pattern[0].is_object()) {
      for (const std::string& e : kEarlier.at(name)) earlier_set |= pattern[0].contains(e);
    }
    if (!earlier_set) {
      if (auto value = base_component(*base, name)) return *value;
    }
  }
  // Whatever is left unmentioned is a wildcard.
  return "*";
}

// Holds the compiled pattern or, when that is empty, the reason compilation failed.
struct Compiled {
  std::optional<UrlPattern> pattern;
  std::string error;
};

Compiled compile_case(const json& pattern) {
  UrlPatternOptions options;
  std::optional<std::string> base;
  // The arguments are (input, baseURL, options) or (input, options), as for the script API.
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    if (pattern[i].is_string()) {
      if (i != 1) return {std::nullopt, "a base URL after the options"};
      base = pattern[i].get<std::string>();
    }
    if (pattern[i].is_object()) options.ignore_case = pattern[i].value("ignoreCase", false);
  }
  // A placeholder error; every branch below that does not return assigns result.
  platform::Result<UrlPattern> result = platform::fail("no pattern");
  // An empty argument list compiles an empty dictionary.
  if (pattern.empty()) {
    result = UrlPattern::compile(UrlPatternInit{}, options);
  } else if (pattern[0].is_string()) {
    result = UrlPattern::compile(pattern[0].get<std::string>(), base, options);
  } else if (base) {
    return {std::nullopt, "a base URL with a dictionary pattern"};
  } else {
    result = UrlPattern::compile(to_init(pattern[0]), options);
  }
  if (!result) return {std::nullopt, result.error().message};
  return {std::move(*result), ""};
}

// Runs test() and exec() as the case's inputs say. Nothing means they reported an error.
std::optional<std::pair<bool, std::optional<platform::UrlPatternResult>>> run_inputs(
    const UrlPattern& pattern, const json& inputs) {
  // The second input, when present, is read as a base URL string.
  std::optional<std::string> base;
  if (inputs.size() > 1) base = inputs[1].get<std::string>();
  // Dictionary input, or no input at all as an empty dictionary, can report an error from test()
  // or exec(); either error turns the whole run into nothing.
  if (inputs.empty() || inputs[0].is_object()) {
    UrlPatternInit init = inputs.empty() ? UrlPatternInit{} : to_init(inputs[0]);
    auto tested = pattern.test(init, base);
    auto executed = pattern.exec(init, base);
    if (!tested || !executed) return std::nullopt;
    return std::pair{*tested, std::move(*executed)};
  }
  // A string input goes straight to test() and exec() and always yields a pair, even when exec()
  // finds no match.
  std::string url = inputs[0].get<std::string>();
  return std::pair{pattern.test(url, base), pattern.exec(url, base)};
}

// Turns the inputs that exec() hands back into the JSON shape of a case's inputs, so the two can
// be compared as values.
json inputs_to_json(const std::vector<platform::UrlPatternInput>& inputs) {
  json out = json::array();
  for (const auto& input : inputs) {
    if (const auto* s = std::get_if<std::string>(&input)) {
      out.push_back(*s);
    } else {
      out.push_back(to_json(std::get<UrlPatternInit>(input)));
    }
  }
  return out;
}

// Checks one case and returns what differed, or "" when it passed.
std::string check_pattern_case(const json& c) {
  Compiled compiled = compile_case(c["pattern"]);
  const json expected_obj = c.value("expected_obj", json::object());
  // A case expecting a compile error passes exactly when compilation failed; nothing else is
  // checked.
  if (expected_obj.is_string() && expected_obj == "error") {
    return compiled.pattern ? "compiled, expected an error" : "";
  }
  if (!compiled.pattern) return "did not compile: " + compiled.error;
  const UrlPattern& pattern = *compiled.pattern;
  std::string diff;
  for (const char* name : kComponents) {
    // Components the case leaves out are compared with the default rebuilt from the case.
    std::string expected = expected_obj.contains(name) ? expected_obj[name].get<std::string>()
                                                       : default_expected_component(c, name);
    if (pattern_component(pattern, name) != expected) {
      diff += std::string(name) + " pattern '" + pattern_component(pattern, name) + "' != '" +
              expected + "'; ";
    }
  }
  // Cases without inputs check the pattern strings only.
  if (!c.contains("inputs")) return diff;
  const json& expected_match = c["expected_match"];
  auto ran = run_inputs(pattern, c["inputs"]);
  // A case expecting a matching error passes only when run_inputs reported one, though component
  // differences found earlier still count.
  if (expected_match.is_string() && expected_match == "error") {
    return diff + (ran ? "matched without an error, expected an error" : "");
  }
  if (!ran) return diff + "test/exec reported an error";
  auto& [tested, executed] = *ran;
  // test() must be true exactly when a match is expected; to_string prints the bool as 1 or 0.
  if (tested != !expected_match.is_null()) diff += "test() gave " + std::to_string(tested) + "; ";
  // A null expected_match means no match, so exec() must find nothing either.
  if (expected_match.is_null()) {
    if (executed) diff += "exec() matched, expected no match; ";
    return diff;
  }
  if (!executed) return diff + "exec() did not match";
  std::vector<std::string> empty_components;
  if (c.contains("exactly_empty_components")) {
    empty_components = c["exactly_empty_components"].get<std::vector<std::string>>();
  }
  for (const char* name : kComponents) {
    json expected;
    if (expected_match.contains(name)) {
      expected = expected_match[name];
    } else {
      // An unlisted component is expected to have matched the empty string through its wildcard,
      // with group "0" set to "". If the case lists it as exactly empty, it has no groups at all.
      expected = {{"input", ""}, {"groups", json::object()}};
      if (std::find(empty_components.begin(), empty_components.end(), name) ==
          empty_components.end()) {
        expected["groups"]["0"] = "";
      }
    }
    const auto& actual = result_component(*executed, name);
    json actual_json = {{"input", actual.input}, {"groups", json::object()}};
    // A group that took no part is written as null, which is how the data marks an undefined
    // group.
    for (const auto& [group, value] : actual.groups) {
      actual_json["groups"][group] = value ? json(*value) : json(nullptr);
    }
    if (actual_json != expected) {
      diff +=
          std::string(name) + " matched " + actual_json.dump() + " != " + expected.dump() + "; ";
    }
  }
  // Without its own inputs, the match should hand back the case's inputs. No inputs at all come
  // back as one empty dictionary, the one run_inputs built, which inputs_to_json writes as {}.
  json expected_inputs = expected_match.contains("inputs") ? expected_match["inputs"] : c["inputs"];
  if (expected_inputs.empty()) expected_inputs = json::array({json::object()});
  if (inputs_to_json(executed->inputs) != expected_inputs) {
    diff += "inputs " + inputs_to_json(executed->inputs).dump() + " != " + expected_inputs.dump();
  }
  return diff;
}

TEST(UrlPatternConformance, UrlPatternTestData) {
  std::ifstream in(kWptDir / "urlpatterntestdata.json");
  // An absent data file skips the test instead of failing it.
  if (!in) {
    GTEST_SKIP() << "conformance data not found: " << (kWptDir / "urlpatterntestdata.json").string()
                 << " (the shared test data folder is absent)";
  }
  std::stringstream text;
  text << in.rdbuf();
  const json data = parse_with_lone_surrogates(text.str());
  std::size_t passed = 0;
  // A case's index in the file is its key in kKnownPatternFailures. With that map empty, every
  // case that shows a difference is reported as a failure.
  for (std::size_t i = 0; i < data.size(); ++i) {
    const json& c = data[i];
    std::string diff = check_pattern_case(c);
    auto known = kKnownPatternFailures.find(i);
    if (diff.empty()) {
      ++passed;
      EXPECT_EQ(known, kKnownPatternFailures.end())
          << "case " << i << " now passes: remove it from the known failures";
    } else if (known == kKnownPatternFailures.end()) {
      // A listed case that still fails is passed over without a report.
      ADD_FAILURE() << "case " << i << " " << c["pattern"].dump() << " inputs "
                    << c.value("inputs", json()).dump() << ": " << diff;
    }
  }
  // A tally printed after all cases, failing or not.
  std::printf("urlpatterntestdata.json: %zu of %zu cases pass\n", passed, data.size());
}

// The remote pattern exactly as the access policy compiles it from its text.
std::shared_ptr<const UrlPattern> policy_pattern(std::string_view text) {
  // Goes through OriginRule::remote, so the pattern is the one the policy itself holds. On an
  // error, the failure is recorded and nullptr lets the caller's ASSERT_TRUE stop the test.
  auto rule = platform::OriginRule::remote(text);
  if (!rule) {
    ADD_FAILURE() << rule.error().message;
    return nullptr;
  }
  return rule->pattern;
}

TEST(UrlPatternPolicy, ConstructorStringLeavesUnmentionedComponentsAbsent) {
  auto init = UrlPattern::parse_constructor_string("https://example.com/*");
  ASSERT_TRUE(init) << init.error().message;
  EXPECT_EQ(init->protocol, "https");
  EXPECT_EQ(init->hostname, "example.com");
  EXPECT_EQ(init->port, "");  // A hostname without a port means the default port only.
  EXPECT_EQ(init->pathname, "/*");
  // Absent, not empty: these match anything unless the caller narrows them.
  EXPECT_EQ(init->username, std::nullopt);
  EXPECT_EQ(init->password, std::nullopt);
  EXPECT_EQ(init->search, std::nullopt);
  EXPECT_EQ(init->hash, std::nullopt);

  // An explicit but empty search or hash is present and empty, which is a different thing.
  auto explicit_empty = UrlPattern::parse_constructor_string("https://example.com/?#");
  ASSERT_TRUE(explicit_empty);
  EXPECT_EQ(explicit_empty->search, "");
  EXPECT_EQ(explicit_empty->hash, "");

  // The pattern string is parsed without a base URL.
  EXPECT_FALSE(UrlPattern::parse_constructor_string("/relative/*"))
      << "a relative pattern without a base URL is an error";
}

TEST(UrlPatternPolicy, RemotePatternAdmitsOnlyTheRemoteOrigin) {
  // Each case prints its reason when it fails. The refused cases put the allowed origin's text
  // into a query, a fragment, userinfo or a longer host.
  const auto pattern = policy_pattern("https://example.com/*");
  ASSERT_TRUE(pattern);
  struct Case {
    const char* url;
    bool expected;
    const char* shows;
  };
  const Case cases[] = {
      {"https://example.com/", true, "the origin's root"},
      {"https://example.com/a/b?q=1#f", true, "any path, query and fragment"},
      {"https://example.com", true, "an empty path serialises as /"},
      {"https://EXAMPLE.com/x", true, "hosts are compared after lowercasing"},
      {"https://example.com:443/x", true, "the default port is the same origin"},
      {"https://user:pw@example.com/", true,
       "the constructor string leaves username and password out, so they are wildcards"},
      {"http://example.com/", false, "another scheme"},
      {"https://example.com:8443/", false, "another port"},
      {"https://example.com.evil.test/", false, "the host is compared whole, not as a prefix"},
      {"https://evil.test/?https://example.com/", false, "the allowed URL inside a query"},
      {"https://evil.test/#https://example.com/", false, "the allowed URL inside a fragment"},
      {"https://example.com@evil.test/", false, "the allowed host as a username"},
      {"https://evil.test\\@example.com/", false, "a backslash ends a special URL's host"},
      {"https://example.com%2Eevil.test/", false, "percent-encoded dots are decoded first"},
      {"https://example.com./", false, "a trailing dot is another host"},
      {"https://xn--exmple-cua.com/", false, "a look-alike IDNA host"},
      {"not a url", false, "input that does not parse matches nothing"},
  };
  for (const Case& c : cases) {
    // Each URL is parsed and its components are matched, so the outcome depends on how the URL
    // parser reads the URL, not on where the allowed text appears.
    EXPECT_EQ(pattern->test(c.url), c.expected) << c.url << ": " << c.shows;
  }
}

TEST(UrlPatternPolicy, OriginPatternsGetAWildcardPath) {
  // A bare origin leaves the pathname out; a trailing slash makes it "/", which alone would admit
  // only the root. Either way the policy ends up with a wildcard path.
  auto bare = UrlPattern::parse_constructor_string("https://example.com");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->pathname, std::nullopt);
  auto slash = UrlPattern::parse_constructor_string("https://example.com/");
  ASSERT_TRUE(slash);
  EXPECT_EQ(slash->pathname, "/");
  for (const char* text : {"https://example.com", "https://example.com/"}) {
    const auto pattern = policy_pattern(text);
    ASSERT_TRUE(pattern) << text;
    // The policy widens the pathname to "*" for both spellings, so a deep path with a query and a
    // fragment matches.
    EXPECT_EQ(pattern->pathname(), "*") << text;
    EXPECT_TRUE(pattern->test("https://example.com/deep/path?x#y")) << text;
  }
}

TEST(UrlPatternExec, GroupsThatDidNotTakePartAreUndefined) {
  auto pattern = UrlPattern::compile(UrlPatternInit{.pathname = "/:a/:b?"});
  ASSERT_TRUE(pattern);
  auto result = pattern->exec("https://h/x");
  ASSERT_TRUE(result);
  using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  // The input has no second segment, so b took no part and its value is nullopt, not "".
  EXPECT_EQ(result->pathname.groups, (Groups{{"a", "x"}, {"b", std::nullopt}}));

  // A wildcard that matched nothing did take part: its value is the empty string.
  auto wildcard = UrlPattern::compile(UrlPatternInit{.pathname = "/*"});
  ASSERT_TRUE(wildcard);
  auto root = wildcard->exec("https://h/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->pathname.groups, (Groups{{"0", ""}}));
}

TEST(UrlPatternExec, DictionaryInputWithASeparateBaseIsAnError) {
  auto pattern = UrlPattern::compile("https://example.com/*");
  ASSERT_TRUE(pattern);
  // A dictionary input with a separate base string is an error, which EXPECT_FALSE sees as a
  // failed result rather than as a non-match.
  EXPECT_FALSE(pattern->test(UrlPatternInit{.pathname = "/x"}, "https://example.com"));
  auto with_own_base =
      pattern->test(UrlPatternInit{.pathname = "x", .base_url = "https://example.com/dir/"});
  ASSERT_TRUE(with_own_base);
  EXPECT_TRUE(*with_own_base);
}

TEST(UrlPatternRegexp, IgnoreCaseAppliesToPathSearchAndHash) {
  auto pattern = UrlPattern::compile(UrlPatternInit{.pathname = "/foo", .search = "q=([a-z]+)"},
                                     UrlPatternOptions{.ignore_case = true});
  ASSERT_TRUE(pattern);
  // Both the pathname and the search's regexp group ignore case: "/FOO" matches "/foo", and
  // "Q=ABC" matches "q=([a-z]+)".
  EXPECT_TRUE(pattern->test("https://h/FOO?Q=ABC"));
  // A negated class excludes both cases of its letters, as in a script engine.
  auto negated = UrlPattern::compile(UrlPatternInit{.pathname = "/([^a])"},
                                     UrlPatternOptions{.ignore_case = true});
  ASSERT_TRUE(negated);
  // With ignoreCase set, [^a] refuses "A" as well as "a", while "b" passes.
  EXPECT_FALSE(negated->test("https://h/A"));
  EXPECT_TRUE(negated->test("https://h/b"));
}

TEST(UrlPatternRegexp, ExpressionsRe2CannotRunAreCompileErrors) {
  struct Case {
    const char* pathname;
    const char* shows;
  };
  const Case cases[] = {
      {"/(a(?=b))", "lookahead"},
      {"/(a(?<!b))", "lookbehind"},
      {"/(a)(\\1)", "a backreference"},
      {"/((?<n>a)\\k<n>)", "a named backreference"},
      {"/([a)", "an unterminated class"},
      {"/(a{2,1})", "a quantifier out of order"},
      {"/(a**)", "a quantifier with nothing to repeat"},
      {"/(a{2000})", "a repetition beyond RE2's limit"},
      {"/([\\q{abc}])", "a class string disjunction"},
  };
  for (const Case& c : cases) {
    // Each must be refused when the pattern is compiled, not later when it is matched.
    EXPECT_FALSE(UrlPattern::compile(UrlPatternInit{.pathname = c.pathname})) << c.shows;
  }
  // What RE2 can express is translated, including unicode-sets class operations.
  auto sets = UrlPattern::compile(UrlPatternInit{.pathname = "/([\\w--[a-f]]+)-(\\p{Lu})"});
  ASSERT_TRUE(sets) << sets.error().message;
  // As the canonicalised input is ASCII, the part after the dash is six characters starting with
  // '%', not the single uppercase letter \p{Lu} asks for.
  EXPECT_TRUE(sets->test("https://h/xyz-%C3%89") == false);  // Canonicalised input is ASCII.
  // \w--[a-f] takes word characters other than a to f, so "xyz" passes and "abc" does not.
  EXPECT_TRUE(sets->test("https://h/xyz-A"));
  EXPECT_FALSE(sets->test("https://h/abc-A"));
}

TEST(UrlPatternStrings, NormalisedPatternStringsCompileToTheSamePattern) {
  // The second pathname holds a newline, which canonicalises to nothing: the groups around it
  // must not run together in the pattern string.
  for (const char* pathname : {"/:a(\\d+)?/*", "/a/(x|y)\n*?/*?", "/{:a.}?:b*"}) {
    // Each pathname is compiled, then its normalised pattern string is compiled again. The second
    // pattern must print the same string and agree with the first on every sample URL.
    auto first = UrlPattern::compile(UrlPatternInit{.pathname = pathname});
    ASSERT_TRUE(first) << pathname;
    auto again = UrlPattern::compile(UrlPatternInit{.pathname = first->pathname()});
    ASSERT_TRUE(again) << pathname << " gave " << first->pathname() << ": "
                       << again.error().message;
    EXPECT_EQ(again->pathname(), first->pathname());
    for (const char* url : {"https://h/a/x/", "https://h/a/y", "https://h/12/z", "https://h/k.v"}) {
      EXPECT_EQ(again->test(url), first->test(url)) << pathname << " " << url;
    }
  }
}

TEST(UrlPatternRobustness, DeepAndHugeInputsEndInErrorsOrResults) {
  std::string deep_group = "/(";
  // 20000 nested non-capturing groups inside one group must end in a compile error.
  for (int i = 0; i < 20000; ++i) deep_group += "(?:";
  deep_group += "a";
  for (int i = 0; i < 20000; ++i) deep_group += ")";
  deep_group += ")";
  EXPECT_FALSE(UrlPattern::compile(UrlPatternInit{.pathname = deep_group}));

  std::string deep_class = "/(";
  // 20000 nested brackets inside one group must likewise end in an error.
  for (int i = 0; i < 20000; ++i) deep_class += "[";
  for (int i = 0; i < 20000; ++i) deep_class += "]";
  deep_class += ")";
  EXPECT_FALSE(UrlPattern::compile(UrlPatternInit{.pathname = deep_class}));

  // 200000 opening braces after the path, and 1<<20 (1,048,576) opening parentheses as a whole
  // constructor string, must both be refused.
  std::string braces(200000, '{');
  EXPECT_FALSE(UrlPattern::compile("https://h/" + braces));
  EXPECT_FALSE(UrlPattern::compile(std::string(1 << 20, '(')));

  // Patterns near the length limit, with many parts or a class of many items, end (compiled or
  // refused), and so does one beyond the limit. How fast they end is bench/micro's business.
  std::string many_names = "/";
  // 8000 named parts, and a class of 15000 items alternating \d and a, are expected to compile. A
  // pathname of 100000 plain characters is expected to be refused.
  for (int i = 0; i < 8000; ++i) many_names += ":p" + std::to_string(i) + "/";
  std::string big_class = "/([";
  for (int i = 0; i < 15000; ++i) big_class += (i % 2 ? "a" : "\\d");
  big_class += "])";
  EXPECT_TRUE(UrlPattern::compile(UrlPatternInit{.pathname = many_names}));
  EXPECT_TRUE(UrlPattern::compile(UrlPatternInit{.pathname = big_class}));
  EXPECT_FALSE(UrlPattern::compile(UrlPatternInit{.pathname = std::string(100000, 'a')}));

  // A pattern with many groups against a long URL still answers.
  auto pattern = UrlPattern::compile(UrlPatternInit{.pathname = "/:a*/:b+/(x+x+)+y"});
  ASSERT_TRUE(pattern) << pattern.error().message;
  std::string url = "https://h/";
  for (int i = 0; i < 20000; ++i) url += "seg/";
  url += std::string(20000, 'x');
  EXPECT_FALSE(pattern->test(url));
}

}  // namespace
