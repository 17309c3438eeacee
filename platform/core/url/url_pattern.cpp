// The WHATWG URL Pattern Standard: the tokenizer, the pattern parser, pattern strings, component
// compilation, canonicalization through the URL parser, URLPatternInit processing and the
// constructor string parser. Each block names the standard's algorithm or state it implements;
// where matching departs from the standard's regular expressions (RE2, shortcuts), it says so.

#include "platform/url_pattern.hpp"

#include <re2/re2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_set>

#include "js_regexp.hpp"
#include "platform/url.hpp"
#include "text.hpp"

namespace platform {

namespace {

constexpr std::size_t kProtocol = 0, kUsername = 1, kPassword = 2, kHostname = 3, kPort = 4,
                      kPathname = 5, kSearch = 6, kHash = 7;

// Patterns are short; this bound keeps the quadratic corners of the standard's algorithms (and
// memory) small for hostile input.
constexpr std::size_t kMaxPatternLength = 64 * 1024;

// URL Pattern Standard, tokenizing: is a valid name code point.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (first) return c == '$' || c == '_' || u_hasBinaryProperty(c, UCHAR_ID_START);
  return c == '$' || c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

// Tokenizer ------------------------------------------------------------------------------------

// URL Pattern Standard, tokens: the token's type.
enum class TokenType {
  open,               // "open"
  close,              // "close"
  regexp,             // "regexp"
  name,               // "name"
  character,          // "char"
  escaped_character,  // "escaped-char"
  other_modifier,     // "other-modifier"
  asterisk,           // "asterisk"
  end,                // "end"
  invalid_character,  // "invalid-char"
};

struct Token {
  TokenType type;
  std::size_t index;  // Code point index in the input.
  std::string value;
};

// URL Pattern Standard, tokenizing: tokenize policy, and the tokenizer.
enum class TokenizePolicy { strict, lenient };

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  // URL Pattern Standard, tokenizing: tokenize, one branch a code point it treats specially.
  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      seek_and_get_next(index_);
      if (code_point_ == '*') {
        add_token_default(TokenType::asterisk);
      } else if (code_point_ == '+' || code_point_ == '?') {
        add_token_default(TokenType::other_modifier);
      } else if (code_point_ == '\\') {
        if (index_ == input_.size() - 1) {
          if (auto ok = error(next_index_, index_); !ok) return std::unexpected(ok.error());
          continue;
        }
        std::size_t escaped_index = next_index_;
        get_next();
        add_token(TokenType::escaped_character, next_index_, escaped_index,
                  next_index_ - escaped_index);
      } else if (code_point_ == '{') {
        add_token_default(TokenType::open);
      } else if (code_point_ == '}') {
        add_token_default(TokenType::close);
      } else if (code_point_ == ':') {
        if (auto ok = name(); !ok) return std::unexpected(ok.error());
      } else if (code_point_ == '(') {
        if (auto ok = regexp(); !ok) return std::unexpected(ok.error());
      } else {
        add_token_default(TokenType::character);
      }
    }
    add_token(TokenType::end, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  // URL Pattern Standard, tokenizing: get the next code point, seek and get the next code
  // point, add a token, add a token with default position and length, process a tokenizing
  // error.
  void get_next() { code_point_ = input_[next_index_++]; }
  void seek_and_get_next(std::size_t index) {
    next_index_ = index;
    get_next();
  }
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    tokens_.push_back(
        {type, index_, text::code_points_to_utf8(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_token_default(TokenType type) {
    add_token(type, next_index_, index_, next_index_ - index_);
  }
  Result<void> error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == TokenizePolicy::strict) return fail("invalid character in pattern");
    add_token(TokenType::invalid_character, next_position, value_position,
              next_position - value_position);
    return {};
  }

  // The steps of tokenize for ":": a name token.
  Result<void> name() {
    std::size_t name_position = next_index_;
    std::size_t name_start = name_position;
    while (name_position < input_.size()) {
      seek_and_get_next(name_position);
      if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
      name_position = next_index_;
    }
    if (name_position <= name_start) return error(name_start, index_);
    add_token(TokenType::name, name_position, name_start, name_position - name_start);
    return {};
  }

  // The steps of tokenize for "(": a regexp token, balanced and ASCII only.
  Result<void> regexp() {
    std::size_t depth = 1;
    std::size_t position = next_index_;
    std::size_t start = position;
    auto is_ascii = [](char32_t c) { return c < 0x80; };
    while (position < input_.size()) {
      seek_and_get_next(position);
      if (!is_ascii(code_point_) || (position == start && code_point_ == '?')) {
        return error(start, index_);
      }
      if (code_point_ == '\\') {
        if (position == input_.size() - 1) return error(start, index_);
        get_next();
        if (!is_ascii(code_point_)) return error(start, index_);
        position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        if (--depth == 0) {
          position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (position == input_.size() - 1) return error(start, index_);
        std::size_t temporary = next_index_;
        get_next();
        if (code_point_ != '?') return error(start, index_);
        next_index_ = temporary;
      }
      position = next_index_;
    }
    if (depth != 0) return error(start, index_);
    std::size_t length = position - start - 1;
    if (length == 0) return error(start, index_);
    add_token(TokenType::regexp, position, start, length);
    return {};
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

// Parts ----------------------------------------------------------------------------------------

// URL Pattern Standard, parts: part type, part modifier and part.
enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type;
  std::string value;
  Modifier modifier = Modifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// URL Pattern Standard: options (delimiter code point, prefix code point, ignore case), and the
// default, hostname and pathname options.
struct Options {
  std::string delimiter;  // One code point or empty.
  std::string prefix;     // One code point or empty.
  bool ignore_case = false;
};

const Options kDefaultOptions{};
const Options kHostnameOptions{".", "", false};
const Options kPathnameOptions{"/", "/", false};

// URL Pattern Standard: an encoding callback, one of the canonicalize algorithms below.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

// URL Pattern Standard: convert a modifier to a string.
const char* modifier_string(Modifier m) {
  switch (m) {
    case Modifier::none:
      return "";
    case Modifier::optional:
      return "?";
    case Modifier::zero_or_more:
      return "*";
    case Modifier::one_or_more:
      return "+";
  }
  return "";
}

// URL Pattern Standard: escape a regexp string.
std::string escape_regexp_string(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// URL Pattern Standard: escape a pattern string.
std::string escape_pattern_string(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// URL Pattern Standard: generate a segment wildcard regexp. It is in the standard's own
// (ECMAScript) syntax, as a user would write it, to tell a written one from a default one.
std::string segment_wildcard_regexp(const Options& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

constexpr std::string_view kFullWildcardRegexp = ".*";  // the full wildcard regexp value

// URL Pattern Standard, parsing patterns: the pattern parser.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        encode_(encode),
        options_(options),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  // The loop of parse a pattern string over the token list.
  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? char_token->value : "";
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_ += prefix;
          prefix.clear();
        }
        if (auto ok = flush_pending(); !ok) return std::unexpected(ok.error());
        const Token* modifier = try_consume_modifier();
        if (auto ok = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !ok) {
          return std::unexpected(ok.error());
        }
        continue;
      }
      const Token* fixed = char_token ? char_token : try_consume(TokenType::escaped_character);
      if (fixed) {
        pending_fixed_ += fixed->value;
        continue;
      }
      // A group: "{" prefix, name or regexp, suffix "}", modifier.
      if (try_consume(TokenType::open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (!try_consume(TokenType::close)) return fail("expected '}' in pattern");
        const Token* modifier = try_consume_modifier();
        if (auto ok = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !ok) {
          return std::unexpected(ok.error());
        }
        continue;
      }
      if (auto ok = flush_pending(); !ok) return std::unexpected(ok.error());
      // Consume a required token: the end.
      if (!try_consume(TokenType::end)) return fail("unexpected token in pattern");
    }
    return std::move(parts_);
  }

 private:
  // URL Pattern Standard, parsing patterns: try to consume a token, try to consume a modifier
  // token, try to consume a regexp or wildcard token, consume text.
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::other_modifier);
    return token ? token : try_consume(TokenType::asterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::regexp);
    if (!name_token && !token) token = try_consume(TokenType::asterisk);
    return token;
  }
  std::string consume_text() {
    std::string result;
    for (;;) {
      const Token* token = try_consume(TokenType::character);
      if (!token) token = try_consume(TokenType::escaped_character);
      if (!token) return result;
      result += token->value;
    }
  }
  // URL Pattern Standard: maybe add a part from the pending fixed value.
  Result<void> flush_pending() {
    if (pending_fixed_.empty()) return {};
    auto encoded = encode_(pending_fixed_);
    if (!encoded) return std::unexpected(encoded.error());
    pending_fixed_.clear();
    parts_.push_back({PartType::fixed_text, std::move(*encoded)});
    return {};
  }

  // URL Pattern Standard: add a part.
  Result<void> add_part(const std::string& prefix, const Token* name_token,
                        const Token* regexp_or_wildcard, const std::string& suffix,
                        const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token) {
      modifier = modifier_token->value == "?"   ? Modifier::optional
                 : modifier_token->value == "*" ? Modifier::zero_or_more
                                                : Modifier::one_or_more;
    }
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
      pending_fixed_ += prefix;
      return {};
    }
    if (auto ok = flush_pending(); !ok) return ok;
    if (!name_token && !regexp_or_wildcard) {
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return std::unexpected(encoded.error());
      parts_.push_back({PartType::fixed_text, std::move(*encoded), modifier});
      return {};
    }
    std::string regexp_value;
    if (!regexp_or_wildcard) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::asterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    PartType type = PartType::regexp;
    if (regexp_value == segment_wildcard_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else {
      name = std::to_string(next_numeric_name_++);
    }
    if (!names_.insert(name).second) {  // is a duplicate name
      return fail("duplicate group name '" + name + "' in pattern");
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    parts_.push_back({type, std::move(regexp_value), modifier, std::move(name),
                      std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  const EncodingCallback& encode_;
  const Options& options_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  std::unordered_set<std::string> names_;
  std::string pending_fixed_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
};

// URL Pattern Standard, parsing patterns: parse a pattern string.
Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               const EncodingCallback& encode) {
  if (input.size() > kMaxPatternLength) return fail("pattern is too long");
  auto tokens = tokenize(text::utf8_to_code_points(input), TokenizePolicy::strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// URL Pattern Standard: generate a pattern string.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  auto first_code_point = [](std::string_view s) {
    return s.empty() ? char32_t{0} : text::utf8_to_code_points(s.substr(0, 4))[0];
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}" + modifier_string(part.modifier);
      }
      continue;
    }
    bool custom_name = !text::is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == Modifier::none && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = text::is_ascii_digit(next->name[0]);
      }
    }
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::fixed_text && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix[0]) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      if (!custom_name &&
          (!previous || previous->type == PartType::fixed_text ||
           previous->modifier != Modifier::none || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcardRegexp) + ")";
      }
    }
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace

// Components -----------------------------------------------------------------------------------

namespace url_pattern_detail {

// URL Pattern Standard: a component (pattern string, regular expression, group name list, has
// regexp groups), and how it matches.
class Component {
 public:
  Component() = default;

  // URL Pattern Standard: compile a component.
  static Result<std::shared_ptr<const Component>> compile(std::string_view input,
                                                          const EncodingCallback& encode,
                                                          const Options& options);

  // The values of the groups, in order, or nothing when the input does not match: the
  // standard's regular expression match within the match algorithm.
  std::optional<std::vector<std::optional<std::string>>> match(std::string_view input) const;

  const std::string& pattern_string() const { return pattern_string_; }
  const std::vector<std::string>& group_names() const { return group_names_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }

 private:
  // Fixed text and plain trailing wildcards are common enough (the access policy's pattern is
  // made only of them) to be matched without running a regular expression.
  enum class Kind { fixed, any_after_prefix, regex };

  std::string pattern_string_;
  std::vector<std::string> group_names_;
  // Groups of the form "(x)?". A script engine does not let an optional group match the empty
  // string, so such a group did not take part; RE2 reports an empty match instead.
  std::vector<bool> empty_is_undefined_;
  bool has_regexp_groups_ = false;
  Kind kind_ = Kind::regex;
  std::string fixed_;
  std::unique_ptr<RE2> regex_;
};

namespace {

// URL Pattern Standard: generate a regular expression and name list (the expression half, in RE2
// syntax; compile() collects the names).
Result<std::string> generate_re2(const std::vector<Part>& parts, const Options& options) {
  std::string segment_wildcard;
  if (options.delimiter.empty()) {
    segment_wildcard = "[\\x00-\\x{10FFFF}]+?";
  } else {
    segment_wildcard = "[^" + js_regexp::literal(options.delimiter) + "]+?";
  }
  const std::string full_wildcard = "[^\\n\\r\\x{2028}\\x{2029}]*";
  std::string result;
  for (const Part& part : parts) {
    const std::string modifier = modifier_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += js_regexp::literal(part.value);
      } else {
        result += "(?:" + js_regexp::literal(part.value) + ")" + modifier;
      }
      continue;
    }
    std::string regexp_value;
    if (part.type == PartType::segment_wildcard) {
      regexp_value = segment_wildcard;
    } else if (part.type == PartType::full_wildcard) {
      regexp_value = full_wildcard;
    } else {
      auto translated = js_regexp::to_re2(part.value);
      if (!translated) {
        return fail("invalid regular expression '" + part.value +
                    "': " + translated.error().message);
      }
      regexp_value = std::move(*translated);
    }
    std::string prefix = js_regexp::literal(part.prefix);
    std::string suffix = js_regexp::literal(part.suffix);
    if (part.prefix.empty() && part.suffix.empty()) {
      if (part.modifier == Modifier::none || part.modifier == Modifier::optional) {
        result += "(" + regexp_value + ")" + modifier;
      } else {
        result += "((?:" + regexp_value + ")" + modifier + ")";
      }
      continue;
    }
    if (part.modifier == Modifier::none || part.modifier == Modifier::optional) {
      result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")" + modifier;
      continue;
    }
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix +
              "(?:" + regexp_value + "))*)" + suffix + ")";
    if (part.modifier == Modifier::zero_or_more) result += "?";
  }
  return result;
}

}  // namespace

Result<std::shared_ptr<const Component>> Component::compile(std::string_view input,
                                                            const EncodingCallback& encode,
                                                            const Options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  auto component = std::make_shared<Component>();
  // Fixed text that canonicalised to nothing (tabs and newlines only) would let the neighbouring
  // parts run together in the pattern string, which then no longer parses: leave it out there.
  std::vector<Part> printable;
  std::copy_if(parts->begin(), parts->end(), std::back_inserter(printable),
               [](const Part& p) { return p.type != PartType::fixed_text || !p.value.empty(); });
  component->pattern_string_ = generate_pattern_string(printable, options);
  for (const Part& part : *parts) {
    if (part.type != PartType::fixed_text) {
      component->group_names_.push_back(part.name);
      component->empty_is_undefined_.push_back(part.modifier == Modifier::optional &&
                                               part.prefix.empty() && part.suffix.empty());
    }
    if (part.type == PartType::regexp) component->has_regexp_groups_ = true;
  }

  // Fixed text only, or fixed text followed by one plain full wildcard.
  auto is_plain_fixed = [](const Part& p) {
    return p.type == PartType::fixed_text && p.modifier == Modifier::none;
  };
  std::size_t fixed_count = 0;
  while (fixed_count < parts->size() && is_plain_fixed((*parts)[fixed_count])) ++fixed_count;
  std::string fixed;
  for (std::size_t i = 0; i < fixed_count; ++i) fixed += (*parts)[i].value;
  if (!options.ignore_case) {
    if (fixed_count == parts->size()) {
      component->kind_ = Kind::fixed;
      component->fixed_ = std::move(fixed);
      return component;
    }
    const Part& last = parts->back();
    if (fixed_count + 1 == parts->size() && last.type == PartType::full_wildcard &&
        last.modifier == Modifier::none && last.suffix.empty()) {
      component->kind_ = Kind::any_after_prefix;
      component->fixed_ = fixed + last.prefix;
      return component;
    }
  }

  auto source = generate_re2(*parts, options);
  if (!source) return std::unexpected(source.error());
  RE2::Options re2_options;
  re2_options.set_encoding(RE2::Options::EncodingUTF8);
  re2_options.set_case_sensitive(!options.ignore_case);
  re2_options.set_log_errors(false);
  auto regex = std::make_unique<RE2>(*source, re2_options);
  if (!regex->ok()) return fail("regular expression cannot be compiled: " + regex->error());
  if (static_cast<std::size_t>(regex->NumberOfCapturingGroups()) !=
      component->group_names_.size()) {
    return fail("regular expression has unexpected groups");
  }
  component->regex_ = std::move(regex);
  return component;
}

std::optional<std::vector<std::optional<std::string>>> Component::match(
    std::string_view input) const {
  switch (kind_) {
    case Kind::fixed:
      if (input != fixed_) return std::nullopt;
      return std::vector<std::optional<std::string>>{};
    case Kind::any_after_prefix:
      if (!input.starts_with(fixed_)) return std::nullopt;
      return std::vector<std::optional<std::string>>{std::string(input.substr(fixed_.size()))};
    case Kind::regex:
      break;
  }
  std::size_t groups = group_names_.size();
  std::vector<re2::StringPiece> submatches(groups + 1);
  if (!regex_->Match(re2::StringPiece(input.data(), input.size()), 0, input.size(),
                     RE2::ANCHOR_BOTH, submatches.data(), static_cast<int>(groups + 1))) {
    return std::nullopt;
  }
  std::vector<std::optional<std::string>> values;
  values.reserve(groups);
  for (std::size_t i = 1; i <= groups; ++i) {
    if (submatches[i].data() == nullptr || (submatches[i].empty() && empty_is_undefined_[i - 1])) {
      values.emplace_back(std::nullopt);
    } else {
      values.emplace_back(std::string(submatches[i].data(), submatches[i].size()));
    }
  }
  return values;
}

}  // namespace url_pattern_detail

using url_pattern_detail::Component;

namespace {

// Canonicalisation of component values, through the URL parser ---------------------------------
// URL Pattern Standard, canonicalization: the encoding callbacks.

// URL Pattern Standard: create a dummy URL.
const Url& dummy_special_url() {
  static const Url url = *Url::parse("https://dummy.invalid/");
  return url;
}

// URL Pattern Standard: canonicalize a protocol.
Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = Url::parse(std::string(value) + "://dummy.invalid/");
  if (!url) return fail("invalid protocol '" + std::string(value) + "'");
  return url->scheme();
}

// URL Pattern Standard: canonicalize a username.
Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  Url url;
  url.set_username(value);
  return url.username();
}

// URL Pattern Standard: canonicalize a password.
Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  Url url;
  url.set_password(value);
  return url.password();
}

// URL Pattern Standard: canonicalize a hostname.
Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_special_url();
  if (!url.parse_component(value, Url::State::hostname)) {
    return fail("invalid hostname '" + std::string(value) + "'");
  }
  return url.hostname();
}

// URL Pattern Standard: canonicalize an IPv6 hostname.
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    if (!text::is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
      return fail("invalid IPv6 hostname '" + std::string(value) + "'");
    }
    result += text::ascii_lower(c);
  }
  return result;
}

// URL Pattern Standard: canonicalize a port.
Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol = {}) {
  if (value.empty()) return std::string();
  Url url;
  if (protocol) url.set_scheme(std::string(*protocol));
  if (!url.parse_component(value, Url::State::port)) {
    return fail("invalid port '" + std::string(value) + "'");
  }
  return url.port();
}

// URL Pattern Standard: canonicalize a pathname.
Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  bool leading_slash = value[0] == '/';
  std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  Url url = dummy_special_url();
  url.clear_path();
  if (!url.parse_component(modified, Url::State::path_start)) {
    return fail("invalid pathname '" + std::string(value) + "'");
  }
  std::string result = url.pathname();
  if (!leading_slash) result.erase(0, 2);
  return result;
}

// URL Pattern Standard: canonicalize an opaque pathname.
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url;
  url.set_opaque_path("");
  if (!url.parse_component(value, Url::State::opaque_path)) {
    return fail("invalid pathname '" + std::string(value) + "'");
  }
  return url.pathname();
}

// URL Pattern Standard: canonicalize a search.
Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_special_url();
  url.set_query("");
  if (!url.parse_component(value, Url::State::query)) {
    return fail("invalid search '" + std::string(value) + "'");
  }
  return url.query().value_or("");
}

// URL Pattern Standard: canonicalize a hash.
Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url url;
  url.set_fragment("");
  if (!url.parse_component(value, Url::State::fragment)) {
    return fail("invalid hash '" + std::string(value) + "'");
  }
  return url.fragment().value_or("");
}

// URLPatternInit processing --------------------------------------------------------------------

// URL Pattern Standard, URLPatternInit processing: its type, "pattern" or "url".
enum class InitType { pattern, url };

std::array<std::optional<std::string>*, 8> fields(UrlPatternInit& init) {
  return {&init.protocol, &init.username, &init.password, &init.hostname,
          &init.port,     &init.pathname, &init.search,   &init.hash};
}

// URL Pattern Standard: process a base URL string.
std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::pattern) return std::string(input);
  return escape_pattern_string(input);
}

// URL Pattern Standard: is an absolute pathname.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// URL Pattern Standard: process a URLPatternInit. A base URL fills in the components before the
// first one given (username and password for a URL only); then each given one is processed.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    const UrlPatternInit& defaults) {
  UrlPatternInit result = defaults;
  result.base_url.reset();
  std::optional<Url> base_url;
  if (init.base_url) {
    auto parsed = Url::parse(*init.base_url);
    if (!parsed) return fail("invalid base URL '" + *init.base_url + "'");
    base_url = std::move(*parsed);
    const Url& base = *base_url;
    if (!init.protocol) result.protocol = process_base_url_string(base.scheme(), type);
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username) {
      result.username = process_base_url_string(base.username(), type);
    }
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password) {
      result.password = process_base_url_string(base.password(), type);
    }
    if (!init.protocol && !init.hostname) {
      result.hostname = process_base_url_string(base.hostname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port) result.port = base.port();
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(base.pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(base.query().value_or(""), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash) {
      result.hash = process_base_url_string(base.fragment().value_or(""), type);
    }
  }
  const bool as_pattern = type == InitType::pattern;
  // Process protocol for init.
  if (init.protocol) {
    std::string_view stripped = *init.protocol;
    if (stripped.ends_with(':')) stripped.remove_suffix(1);
    if (as_pattern) {
      result.protocol = std::string(stripped);
    } else {
      auto canonical = canonicalize_protocol(stripped);
      if (!canonical) return std::unexpected(canonical.error());
      result.protocol = std::move(*canonical);
    }
  }
  // Process username, password, hostname, search and hash for init: kept as written in a
  // pattern, canonicalized in a URL.
  auto process = [&](const std::optional<std::string>& value, std::optional<std::string>& out,
                     auto canonicalize) -> Result<void> {
    if (!value) return {};
    if (as_pattern) {
      out = *value;
      return {};
    }
    auto canonical = canonicalize(*value);
    if (!canonical) return std::unexpected(canonical.error());
    out = std::move(*canonical);
    return {};
  };
  if (auto ok = process(init.username, result.username, canonicalize_username); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = process(init.password, result.password, canonicalize_password); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = process(init.hostname, result.hostname, canonicalize_hostname); !ok) {
    return std::unexpected(ok.error());
  }
  // Process port for init.
  if (init.port) {
    if (as_pattern) {
      result.port = *init.port;
    } else {
      auto canonical = canonicalize_port(*init.port, result.protocol);
      if (!canonical) return std::unexpected(canonical.error());
      result.port = std::move(*canonical);
    }
  }
  // Process pathname for init, relative to the base URL's path unless it is absolute.
  if (init.pathname) {
    std::string pathname = *init.pathname;
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      std::string base_path = process_base_url_string(base_url->pathname(), type);
      std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (as_pattern) {
      result.pathname = std::move(pathname);
    } else {
      std::string protocol = result.protocol.value_or("");
      auto canonical = protocol.empty() || is_special_scheme(protocol)
                           ? canonicalize_pathname(pathname)
                           : canonicalize_opaque_pathname(pathname);
      if (!canonical) return std::unexpected(canonical.error());
      result.pathname = std::move(*canonical);
    }
  }
  // Search and hash lose their leading "?" or "#" first.
  auto without = [](const std::optional<std::string>& value,
                    char lead) -> std::optional<std::string> {
    if (!value) return std::nullopt;
    std::string_view text = *value;
    if (text.starts_with(lead)) text.remove_prefix(1);
    return std::string(text);
  };
  if (auto ok = process(without(init.search, '?'), result.search, canonicalize_search); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = process(without(init.hash, '#'), result.hash, canonicalize_hash); !ok) {
    return std::unexpected(ok.error());
  }
  return result;
}

// URL Pattern Standard: protocol component matches a special scheme.
bool protocol_matches_special_scheme(const Component& protocol) {
  for (std::string_view scheme : {"http", "https", "ws", "wss", "ftp", "file"}) {
    if (protocol.match(scheme)) return true;
  }
  return false;
}

// URL Pattern Standard: hostname pattern is an IPv6 address.
bool hostname_pattern_is_ipv6(std::string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// The constructor-string parser ------------------------------------------------------------------

// URL Pattern Standard, constructor string parsing: the constructor string parser.
class ConstructorStringParser {
 public:
  explicit ConstructorStringParser(std::u32string input) : input_(std::move(input)) {}

  // URL Pattern Standard: parse a constructor string, one case a constructor string parser state.
  Result<UrlPatternInit> run() {
    auto tokens = tokenize(input_, TokenizePolicy::lenient);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      // At the end token, a string that found no protocol is read again from its start as a
      // pathname, search or hash, and an authority without "@" as a hostname.
      if (tokens_[token_index_].type == TokenType::end) {
        if (state_ == State::init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::done, 0);
        break;
      }
      // Nothing inside a "{...}" group changes the state.
      if (is_group_open()) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      switch (state_) {
        case State::init:  // "init"
          if (is_protocol_suffix()) rewind_and_set_state(State::protocol);
          break;
        case State::protocol:  // "protocol"
          if (is_protocol_suffix()) {
            if (auto ok = compute_protocol_matches_special_scheme(); !ok) {
              return std::unexpected(ok.error());
            }
            State next = State::pathname;
            std::size_t skip = 1;
            if (next_is_authority_slashes()) {
              next = State::authority;
              skip = 3;
            } else if (protocol_matches_special_scheme_) {
              next = State::authority;
            }
            change_state(next, skip);
          }
          break;
        case State::authority:  // "authority"
          if (is_identity_terminator()) {
            rewind_and_set_state(State::username);
          } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
            rewind_and_set_state(State::hostname);
          }
          break;
        case State::username:  // "username"
          if (is_password_prefix()) {
            change_state(State::password, 1);
          } else if (is_identity_terminator()) {
            change_state(State::hostname, 1);
          }
          break;
        case State::password:  // "password"
          if (is_identity_terminator()) change_state(State::hostname, 1);
          break;
        case State::hostname:  // "hostname"
          if (is_ipv6_open()) {
            ++ipv6_bracket_depth_;
          } else if (is_ipv6_close()) {
            --ipv6_bracket_depth_;
          } else if (is_port_prefix() && ipv6_bracket_depth_ == 0) {
            change_state(State::port, 1);
          } else if (is_pathname_start()) {
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::port:  // "port"
          if (is_pathname_start()) {
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::pathname:  // "pathname"
          if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::search:  // "search"
          if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::hash:  // "hash"
        case State::done:  // "done"
          break;
      }
      token_index_ += token_increment_;
    }
    if (result_.hostname && !result_.port) result_.port = "";
    return result_;
  }

 private:
  enum class State {
    init,
    protocol,
    authority,
    username,
    password,
    hostname,
    port,
    pathname,
    search,
    hash,
    done,
  };

  // The component of the result that a state collects.
  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  // URL Pattern Standard: change state. A component skipped on the way becomes empty (a special
  // scheme's pathname "/") rather than staying absent.
  void change_state(State new_state, std::size_t skip) {
    if (auto* f = field(state_)) *f = make_component_string();
    auto in = [](State s, std::initializer_list<State> set) {
      return std::find(set.begin(), set.end(), s) != set.end();
    };
    if (state_ != State::init && new_state != State::done) {
      if (in(state_, {State::protocol, State::authority, State::username, State::password}) &&
          in(new_state, {State::port, State::pathname, State::search, State::hash}) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if (in(state_, {State::protocol, State::authority, State::username, State::password,
                      State::hostname, State::port}) &&
          in(new_state, {State::search, State::hash}) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if (in(state_, {State::protocol, State::authority, State::username, State::password,
                      State::hostname, State::port, State::pathname}) &&
          new_state == State::hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  // URL Pattern Standard: rewind, rewind and set state, get a safe token, is a non-special
  // pattern char, and the token tests, each named as in the standard (is a protocol suffix ...).
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_character ||
           token.type == TokenType::invalid_character;
  }
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    TokenType previous = safe_token(token_index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp ||
             previous == TokenType::close || previous == TokenType::asterisk);
  }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::open; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::close; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }

  // URL Pattern Standard: make a component string.
  std::string make_component_string() const {
    std::size_t end = tokens_[token_index_].index;
    std::size_t start = safe_token(component_start_).index;
    if (end < start) return "";
    return text::code_points_to_utf8(std::u32string_view(input_).substr(start, end - start));
  }

  // URL Pattern Standard: compute protocol matches a special scheme flag.
  Result<void> compute_protocol_matches_special_scheme() {
    auto protocol =
        Component::compile(make_component_string(), canonicalize_protocol, kDefaultOptions);
    if (!protocol) return std::unexpected(protocol.error());
    protocol_matches_special_scheme_ = protocol_matches_special_scheme(**protocol);
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  std::size_t group_depth_ = 0;
  std::size_t ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

// URL Pattern Standard: create a component match result.
UrlPatternComponentResult component_result(const Component& component, std::string input,
                                           std::vector<std::optional<std::string>> values) {
  UrlPatternComponentResult result;
  result.input = std::move(input);
  for (std::size_t i = 0; i < values.size(); ++i) {
    result.groups.emplace_back(component.group_names()[i], std::move(values[i]));
  }
  return result;
}

}  // namespace

// UrlPattern -----------------------------------------------------------------------------------

// URL Pattern Standard: parse a constructor string, then the step of create that refuses a
// relative pattern without a base URL.
Result<UrlPatternInit> UrlPattern::parse_constructor_string(
    std::string_view constructor_string, std::optional<std::string_view> base_url) {
  if (constructor_string.size() > kMaxPatternLength) return fail("pattern is too long");
  auto init = ConstructorStringParser(text::utf8_to_code_points(constructor_string)).run();
  if (!init) return init;
  if (!base_url && !init->protocol) {
    return fail("a relative pattern needs a base URL");
  }
  if (base_url) init->base_url = std::string(*base_url);
  return init;
}

Result<UrlPattern> UrlPattern::compile(std::string_view constructor_string,
                                       std::optional<std::string_view> base_url,
                                       UrlPatternOptions options) {
  auto init = parse_constructor_string(constructor_string, base_url);
  if (!init) return std::unexpected(init.error());
  return compile(*init, options);
}

// URL Pattern Standard: create a URL pattern from a URLPatternInit. Absent components become
// "*", a special scheme's default port becomes "", then each component is compiled with its own
// encoding callback and options.
Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init, UrlPatternOptions options) {
  auto processed = process_init(init, InitType::pattern, UrlPatternInit{});
  if (!processed) return std::unexpected(processed.error());
  for (std::optional<std::string>* f : fields(*processed)) {
    if (!*f) *f = "*";
  }
  if (is_special_scheme(*processed->protocol) && default_port(*processed->protocol).has_value() &&
      *processed->port == std::to_string(*default_port(*processed->protocol))) {
    processed->port = "";
  }

  Components components;
  auto set = [&](std::size_t index, Result<std::shared_ptr<const Component>> compiled) {
    if (!compiled) return false;
    components[index] = std::move(*compiled);
    return true;
  };
  Error error;
  auto attempt = [&](std::size_t index, const std::string& input, const EncodingCallback& cb,
                     const Options& opts) {
    auto compiled = Component::compile(input, cb, opts);
    if (!compiled) error = compiled.error();
    return set(index, std::move(compiled));
  };
  Options case_options = kDefaultOptions;
  case_options.ignore_case = options.ignore_case;
  Options pathname_options = kPathnameOptions;
  pathname_options.ignore_case = options.ignore_case;
  EncodingCallback port_callback = [](std::string_view v) { return canonicalize_port(v); };

  bool ok = attempt(kProtocol, *processed->protocol, canonicalize_protocol, kDefaultOptions) &&
            attempt(kUsername, *processed->username, canonicalize_username, kDefaultOptions) &&
            attempt(kPassword, *processed->password, canonicalize_password, kDefaultOptions) &&
            attempt(kHostname, *processed->hostname,
                    hostname_pattern_is_ipv6(*processed->hostname) ? canonicalize_ipv6_hostname
                                                                   : canonicalize_hostname,
                    kHostnameOptions) &&
            attempt(kPort, *processed->port, port_callback, kDefaultOptions);
  if (ok) {
    if (protocol_matches_special_scheme(*components[kProtocol])) {
      ok = attempt(kPathname, *processed->pathname, canonicalize_pathname, pathname_options);
    } else {
      ok = attempt(kPathname, *processed->pathname, canonicalize_opaque_pathname, case_options);
    }
  }
  ok = ok && attempt(kSearch, *processed->search, canonicalize_search, case_options) &&
       attempt(kHash, *processed->hash, canonicalize_hash, case_options);
  if (!ok) return std::unexpected(error);
  return UrlPattern(std::move(components));
}

// URL Pattern Standard: match, from the component values on.
std::optional<UrlPatternResult> UrlPattern::match(const std::array<std::string, 8>& values,
                                                  std::vector<UrlPatternInput> inputs) const {
  std::array<std::vector<std::optional<std::string>>, 8> groups;
  for (std::size_t i = 0; i < 8; ++i) {
    auto matched = components_[i]->match(values[i]);
    if (!matched) return std::nullopt;
    groups[i] = std::move(*matched);
  }
  UrlPatternResult result;
  result.inputs = std::move(inputs);
  UrlPatternComponentResult* outs[8] = {&result.protocol, &result.username, &result.password,
                                        &result.hostname, &result.port,     &result.pathname,
                                        &result.search,   &result.hash};
  for (std::size_t i = 0; i < 8; ++i) {
    *outs[i] = component_result(*components_[i], values[i], std::move(groups[i]));
  }
  return result;
}

namespace {

// The component values of a string input, as match takes them: the URL parsed against the base
// URL; a URL that does not parse matches nothing.
std::optional<std::array<std::string, 8>> url_values(std::string_view url,
                                                     std::optional<std::string_view> base_url) {
  std::optional<Url> base;
  if (base_url) {
    auto parsed = Url::parse(*base_url);
    if (!parsed) return std::nullopt;
    base = std::move(*parsed);
  }
  auto parsed = Url::parse(url, base ? &*base : nullptr);
  if (!parsed) return std::nullopt;
  return std::array<std::string, 8>{parsed->scheme(),
                                    parsed->username(),
                                    parsed->password(),
                                    parsed->hostname(),
                                    parsed->port(),
                                    parsed->pathname(),
                                    parsed->query().value_or(""),
                                    parsed->fragment().value_or("")};
}

// The component values of a dictionary input, as match takes them: processed as a "url" with
// empty defaults. Nothing when it cannot be canonicalised (which is no match, not an error).
std::optional<std::array<std::string, 8>> init_values(const UrlPatternInit& input) {
  UrlPatternInit defaults{"", "", "", "", "", "", "", "", std::nullopt};
  auto processed = process_init(input, InitType::url, defaults);
  if (!processed) return std::nullopt;
  std::array<std::string, 8> values;
  auto f = fields(*processed);
  for (std::size_t i = 0; i < 8; ++i) values[i] = f[i]->value_or("");
  return values;
}

}  // namespace

// URL Pattern Standard: the test() and exec() methods; test() of a string builds no result.
bool UrlPattern::test(std::string_view url, std::optional<std::string_view> base_url) const {
  auto values = url_values(url, base_url);
  if (!values) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!components_[i]->match((*values)[i])) return false;
  }
  return true;
}

Result<bool> UrlPattern::test(const UrlPatternInit& input,
                              std::optional<std::string_view> base_url) const {
  auto result = exec(input, base_url);
  if (!result) return std::unexpected(result.error());
  return result->has_value();
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view url,
                                                 std::optional<std::string_view> base_url) const {
  auto values = url_values(url, base_url);
  if (!values) return std::nullopt;
  std::vector<UrlPatternInput> inputs{std::string(url)};
  if (base_url) inputs.emplace_back(std::string(*base_url));
  return match(*values, std::move(inputs));
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(
    const UrlPatternInit& input, std::optional<std::string_view> base_url) const {
  if (base_url) return fail("a base URL cannot be given with a dictionary input");
  auto values = init_values(input);
  if (!values) return std::optional<UrlPatternResult>();
  return match(*values, {input});
}

const std::string& UrlPattern::protocol() const { return components_[kProtocol]->pattern_string(); }
const std::string& UrlPattern::username() const { return components_[kUsername]->pattern_string(); }
const std::string& UrlPattern::password() const { return components_[kPassword]->pattern_string(); }
const std::string& UrlPattern::hostname() const { return components_[kHostname]->pattern_string(); }
const std::string& UrlPattern::port() const { return components_[kPort]->pattern_string(); }
const std::string& UrlPattern::pathname() const { return components_[kPathname]->pattern_string(); }
const std::string& UrlPattern::search() const { return components_[kSearch]->pattern_string(); }
const std::string& UrlPattern::hash() const { return components_[kHash]->pattern_string(); }

// URL Pattern Standard: has regexp groups.
bool UrlPattern::has_regexp_groups() const {
  return std::any_of(components_.begin(), components_.end(),
                     [](const auto& c) { return c->has_regexp_groups(); });
}

}  // namespace platform
