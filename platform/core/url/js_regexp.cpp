// The URL Pattern Standard compiles a component's regular expression with the "v" flag (or "vi"),
// so this reads the ECMAScript RegExp grammar in unicode-sets mode. Each function names the
// grammar's production it reads.

#include "js_regexp.hpp"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "text.hpp"

namespace platform::js_regexp {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
// depth grows by one for each group and each bracketed class, so a pattern nested deeper than this
// fails instead of recursing further.
constexpr std::size_t kMaxDepth = 64;           // Nesting of groups and classes.
// The size is checked after each term and each alternative, so the output can pass this by one
// term's text before the pattern is refused.
constexpr std::size_t kMaxOutput = 256 * 1024;  // RE2 would refuse larger programs anyway.

// A set of code points as sorted, disjoint, non-adjacent closed ranges.
class CodePointSet {
 public:
  CodePointSet() = default;
  static CodePointSet of(char32_t lo, char32_t hi) {
    CodePointSet s;
    s.ranges_.push_back({lo, hi});
    return s;
  }

  // Additions leave the set unsorted until normalize(), so that building a set of n ranges
  // costs n log n rather than n^2.
  void add(char32_t lo, char32_t hi) { ranges_.push_back({lo, hi}); }
  void add(const CodePointSet& other) {
    ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
  }
  // Walks the ranges in order and emits each gap, so it needs a normalized set; {['a','z']} gives
  // [0,'a'-1] and ['z'+1,0x10FFFF], and a range that ends at 0x10FFFF leaves no tail.
  CodePointSet complement() const {
    CodePointSet out;
    char32_t next = 0;
    for (auto [lo, hi] : ranges_) {
      if (lo > next) out.ranges_.push_back({next, lo - 1});
      next = hi + 1;
    }
    if (next <= kMaxCodePoint) out.ranges_.push_back({next, kMaxCodePoint});
    return out;
  }
  // A two-pointer walk over both normalized lists: each overlap is kept, then the range that ends
  // first is passed, since it can meet nothing further in the other list; [a-m] with [k-z] gives
  // [k-m].
  CodePointSet intersect(const CodePointSet& other) const {
    CodePointSet out;
    std::size_t i = 0, j = 0;
    while (i < ranges_.size() && j < other.ranges_.size()) {
      char32_t lo = std::max(ranges_[i].first, other.ranges_[j].first);
      char32_t hi = std::min(ranges_[i].second, other.ranges_[j].second);
      if (lo <= hi) out.ranges_.push_back({lo, hi});
      if (ranges_[i].second < other.ranges_[j].second) {
        ++i;
      } else {
        ++j;
      }
    }
    return out;
  }
  CodePointSet subtract(const CodePointSet& other) const { return intersect(other.complement()); }

  // The set as an RE2 class. Surrogates cannot occur in UTF-8 text and are left out.
  std::string to_re2(bool negated) const {
    CodePointSet usable = intersect(CodePointSet::of(0xD800, 0xDFFF).complement());
    // With nothing left, RE2 gets a class of every code point, complemented when the set is not
    // negated, so "[]" matches nothing and "[^]" matches any code point.
    if (usable.ranges_.empty()) {
      return negated ? "[\\x00-\\x{10FFFF}]" : "[^\\x00-\\x{10FFFF}]";
    }
    std::string out = negated ? "[^" : "[";
    // Every endpoint goes through append_literal, so ']', '-', '^' and '\' in the set never act as
    // class syntax.
    for (auto [lo, hi] : usable.ranges_) {
      append_literal(out, lo);
      if (hi != lo) {
        out += '-';
        append_literal(out, hi);
      }
    }
    out += ']';
    return out;
  }

  // Sorts, then merges ranges that overlap or touch: [a-c] and [d-f] become [a-f] because 'd' <=
  // 'c'+1; the +1 cannot overflow char32_t at 0x10FFFF.
  void normalize() {
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<char32_t, char32_t>> merged;
    for (auto r : ranges_) {
      if (!merged.empty() && r.first <= merged.back().second + 1) {
        merged.back().second = std::max(merged.back().second, r.second);
      } else {
        merged.push_back(r);
      }
    }
    ranges_ = std::move(merged);
  }

 private:
  std::vector<std::pair<char32_t, char32_t>> ranges_;
};

// ECMAScript, CharacterClassEscape: the sets that \d and \w stand for.
CodePointSet digits() { return CodePointSet::of('0', '9'); }

CodePointSet word_chars() {
  CodePointSet s = CodePointSet::of('0', '9');
  s.add('A', 'Z');
  s.add('a', 'z');
  s.add('_', '_');
  s.normalize();
  return s;
}

// ECMAScript's WhiteSpace and LineTerminator code points.
CodePointSet white_space() {
  // '\t' through '\r' covers tab, LF, VT, FF and CR in one range.
  CodePointSet s = CodePointSet::of('\t', '\r');
  for (char32_t c : {0x20, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF}) {
    s.add(c, c);
  }
  s.add(0x2000, 0x200A);
  s.normalize();
  return s;
}

// ECMAScript: SyntaxCharacter, ClassSetSyntaxCharacter, ClassSetReservedDoublePunctuator and
// ClassSetReservedPunctuator.
bool is_syntax_character(char32_t c) {
  return std::u32string_view(U"^$\\.*+?()[]{}|").find(c) != std::u32string_view::npos;
}

bool is_class_set_syntax_character(char32_t c) {
  return std::u32string_view(U"()[]{}/-\\|").find(c) != std::u32string_view::npos;
}

bool is_class_set_reserved_double_punctuator_char(char32_t c) {
  return std::u32string_view(U"&!#$%*+,.:;<=>?@^`~").find(c) != std::u32string_view::npos;
}

bool is_class_set_reserved_punctuator(char32_t c) {
  return std::u32string_view(U"&-!#%,:;<=>@`~").find(c) != std::u32string_view::npos;
}

// ECMAScript, UnicodePropertyValueExpression: a lone name is a General_Category value or a binary
// property; a name=value pair names General_Category, Script or Script_Extensions.
Result<CodePointSet> unicode_property(std::u32string_view name, std::u32string_view value) {
  auto to_uchars = [](std::u32string_view s) {
    std::vector<UChar> out;
    for (char32_t c : s) out.push_back(static_cast<UChar>(c));  // Property names are ASCII.
    return out;
  };
  // Only these names may carry a value: "\p{Script=Greek}" passes, while "\p{Alphabetic=Yes}"
  // fails here.
  if (!value.empty()) {
    static constexpr std::u32string_view kAllowed[] = {
        U"General_Category", U"gc", U"Script", U"sc", U"Script_Extensions", U"scx"};
    if (std::find(std::begin(kAllowed), std::end(kAllowed), name) == std::end(kAllowed)) {
      return fail("unknown Unicode property");
    }
  }
  // A script name alone, such as "\p{Greek}", is neither a binary property nor a general category
  // and fails here.
  if (value.empty()) {
    // A lone name is a general category or a binary property, never a script.
    std::string ascii(name.begin(), name.end());
    UProperty binary = u_getPropertyEnum(ascii.c_str());
    bool is_binary = binary >= UCHAR_BINARY_START && binary < UCHAR_BINARY_LIMIT;
    bool is_category = u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, ascii.c_str()) != -1;
    // These three are let through by name alone; ICU builds their sets below.
    bool is_special = ascii == "Any" || ascii == "ASCII" || ascii == "Assigned";
    if (!is_binary && !is_category && !is_special) return fail("unknown Unicode property");
  }
  std::vector<UChar> prop = to_uchars(name);
  std::vector<UChar> val = to_uchars(value);
  USet* set = uset_openEmpty();
  UErrorCode status = U_ZERO_ERROR;
  // ICU builds the set from the name and value; an empty value takes the lone-name form.
  uset_applyPropertyAlias(set, prop.data(), static_cast<int32_t>(prop.size()), val.data(),
                          static_cast<int32_t>(val.size()), &status);
  if (U_FAILURE(status)) {
    uset_close(set);
    return fail("unknown Unicode property");
  }
  CodePointSet out;
  int32_t count = uset_getItemCount(set);
  for (int32_t i = 0; i < count; ++i) {
    UChar32 lo = 0, hi = 0;
    UErrorCode item_status = U_ZERO_ERROR;
    // uset_getItem returns 0 for a code-point range and a string length for a string item.
    if (uset_getItem(set, i, &lo, &hi, nullptr, 0, &item_status) != 0) {
      // A property of strings (such as emoji sequences) matches more than one code point at a
      // time, which a class of code points cannot express.
      uset_close(set);
      return fail("properties of strings are not supported");
    }
    out.add(static_cast<char32_t>(lo), static_cast<char32_t>(hi));
  }
  uset_close(set);
  out.normalize();
  return out;
}

// Reads a Pattern[+UnicodeMode, +UnicodeSetsMode, +NamedCaptureGroups] and writes its RE2 form.
class Translator {
 public:
  explicit Translator(std::u32string source) : src_(std::move(source)) {}

  // The top-level disjunction stops before a ')' it cannot close, so input left over here can only
  // start with a stray ')', as in "a)b".
  Result<std::string> run() {
    std::string out;
    auto ok = disjunction(out, 0);
    if (!ok) return std::unexpected(ok.error());
    if (pos_ != src_.size()) return fail("unmatched ')' in regular expression");
    return out;
  }

 private:
  // Past the end it returns 0xFFFFFFFF, above any code point, so every comparison with a character
  // fails there without a separate bounds check.
  char32_t peek(std::size_t ahead = 0) const {
    return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : 0xFFFFFFFF;
  }
  bool at_end() const { return pos_ >= src_.size(); }
  bool eat(char32_t c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }

  // ECMAScript: Disjunction.
  Result<void> disjunction(std::string& out, std::size_t depth) {
    if (depth > kMaxDepth) return fail("regular expression is nested too deeply");
    for (;;) {
      auto ok = alternative(out, depth);
      if (!ok) return ok;
      if (out.size() > kMaxOutput) return fail("regular expression is too large");
      if (!eat('|')) return {};
      out += '|';
    }
  }

  // ECMAScript: Alternative.
  Result<void> alternative(std::string& out, std::size_t depth) {
    // Stops at '|' or ')' and leaves them to the caller: disjunction takes '|', group takes ')'.
    // An empty alternative, as in "a|", writes nothing.
    while (!at_end() && peek() != '|' && peek() != ')') {
      auto ok = term(out, depth);
      if (!ok) return ok;
      if (out.size() > kMaxOutput) return fail("regular expression is too large");
    }
    return {};
  }

  // ECMAScript: Term, an Assertion or an Atom with its Quantifier.
  Result<void> term(std::string& out, std::size_t depth) {
    char32_t c = peek();
    // Assertions take no quantifier.
    if (c == '^' || c == '$') {
      ++pos_;
      out += static_cast<char>(c);
      return no_quantifier();
    }
    // \b and \B are taken here, before atom, so atom_escape never sees them.
    if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
      pos_ += 2;
      out += '\\';
      out += static_cast<char>(src_[pos_ - 1]);
      return no_quantifier();
    }
    // Refuses "(?=", "(?!", "(?<=" and "(?<!"; a named group "(?<name>" passes because its fourth
    // character is neither '=' nor '!'.
    if (c == '(' && peek(1) == '?' &&
        (peek(2) == '=' || peek(2) == '!' ||
         (peek(2) == '<' && (peek(3) == '=' || peek(3) == '!')))) {
      return fail("lookaround assertions are not supported");
    }
    std::string atom_text;
    auto ok = atom(atom_text, depth);
    if (!ok) return ok;
    out += atom_text;
    return quantifier(out);
  }

  Result<void> no_quantifier() {
    char32_t c = peek();
    // Runs after an assertion or a full quantifier, so "^*" and "a**" fail, while in "a*?" the '?'
    // was already taken as lazy.
    if (c == '*' || c == '+' || c == '?' || c == '{') return fail("nothing to repeat");
    return {};
  }

  // ECMAScript: Quantifier (QuantifierPrefix, then "?" for a lazy one).
  Result<void> quantifier(std::string& out) {
    char32_t c = peek();
    if (c == '*' || c == '+' || c == '?') {
      ++pos_;
      out += static_cast<char>(c);
    } else if (c == '{') {
      ++pos_;
      // Digits saturate at 100000, so a long run cannot overflow uint32_t; "{123456}" is written
      // as "{100000}".
      auto number = [&]() -> std::optional<std::uint32_t> {
        if (!text::is_ascii_digit(peek())) return std::nullopt;
        std::uint32_t value = 0;
        while (text::is_ascii_digit(peek())) {
          value = std::min<std::uint32_t>(value * 10 + (peek() - '0'), 100000);
          ++pos_;
        }
        return value;
      };
      auto min = number();
      if (!min) return fail("incomplete quantifier");
      // "{n}" leaves max equal to min, "{n,}" has no max and is open-ended, "{n,m}" has both;
      // "{3,3}" comes out as "{3}" and "{2,}" stays "{2,}".
      std::optional<std::uint32_t> max = min;
      bool open_ended = false;
      if (eat(',')) {
        max = number();
        open_ended = !max;
      }
      if (!eat('}')) return fail("incomplete quantifier");
      // "{5,2}" fails here.
      if (max && *max < *min) return fail("numbers out of order in quantifier");
      out += '{' + std::to_string(*min);
      if (open_ended) {
        out += ',';
      } else if (max != min) {
        out += ',' + std::to_string(*max);
      }
      out += '}';
    } else {
      return {};
    }
    if (eat('?')) out += '?';
    return no_quantifier();
  }

  // ECMAScript: Atom. "." is any code point but a LineTerminator.
  Result<void> atom(std::string& out, std::size_t depth) {
    char32_t c = peek();
    switch (c) {
      case '.':
        ++pos_;
        // Spelled out as a class so it excludes exactly ECMAScript's four line terminators.
        out += "[^\\n\\r\\x{2028}\\x{2029}]";
        return {};
      case '(':
        return group(out, depth);
      case '[': {
        ++pos_;
        // Negation is passed to to_re2 rather than applied to the set, so RE2 gets a "[^...]"
        // class.
        bool negated = eat('^');
        auto set = class_contents(depth + 1);
        if (!set) return std::unexpected(set.error());
        if (!eat(']')) return fail("unterminated character class");
        out += set->to_re2(negated);
        return {};
      }
      case '\\':
        return atom_escape(out);
      case '*':
      case '+':
      case '?':
        return fail("nothing to repeat");
      case '{':
      case '}':
      case ']':
        return fail("lone quantifier bracket");
      default:
        ++pos_;
        append_literal(out, c);
        return {};
    }
  }

  // ECMAScript, Atom: ( GroupSpecifier Disjunction ), (?: Disjunction ) and the modifiers
  // group (?flags-flags: Disjunction ).
  Result<void> group(std::string& out, std::size_t depth) {
    ++pos_;  // '('
    // Every group is written as non-capturing, plain "(" included, since opener starts as "(?:"
    // and only the modifier case changes it.
    std::string opener = "(?:";
    if (eat('?')) {
      if (eat(':')) {
        // Non-capturing group.
      } else if (peek() == '<') {
        // A named group: its capture is never reported, so it need not capture here.
        ++pos_;
        std::size_t start = pos_;
        while (!at_end() && peek() != '>') {
          char32_t n = peek();
          // A name may hold ASCII letters, digits, '_', '$' or any non-ASCII code point; "(?<>"
          // fails as empty.
          if (!(text::is_ascii_alnum(n) || n == '_' || n == '$' || n >= 0x80)) {
            return fail("invalid group name");
          }
          ++pos_;
        }
        if (pos_ == start || !eat('>')) return fail("invalid group name");
      } else {
        // Modifiers: only case-insensitivity has an exact counterpart in RE2.
        std::string on, off;
        // "(?i:" becomes "(?i:" and "(?-i:" becomes "(?-i:"; "(?i-i:", "(?ii:", "(?-:" and any
        // flag other than i fail.
        bool minus = false;
        while (!at_end() && peek() != ':') {
          char32_t f = peek();
          if (f == '-' && !minus) {
            minus = true;
          } else if (f == 'i') {
            (minus ? off : on) += 'i';
          } else {
            return fail("unsupported group modifier");
          }
          ++pos_;
        }
        if (!eat(':') || on.size() > 1 || off.size() > 1 || (on.empty() && off.empty()) ||
            (!on.empty() && !off.empty())) {
          return fail("invalid group modifier");
        }
        opener = on.empty() ? "(?-i:" : "(?i:";
      }
    }
    out += opener;
    auto ok = disjunction(out, depth + 1);
    if (!ok) return ok;
    if (!eat(')')) return fail("unterminated group");
    out += ')';
    return {};
  }

  // ECMAScript: AtomEscape (DecimalEscape and k GroupName are backreferences).
  Result<void> atom_escape(std::string& out) {
    ++pos_;  // '\'
    if (at_end()) return fail("\\ at end of pattern");
    char32_t c = peek();
    // "\1" to "\9" and "\k<name>" are refused here.
    if (c >= '1' && c <= '9') return fail("backreferences are not supported");
    if (c == 'k') return fail("backreferences are not supported");
    // A class escape such as \d or \p{L} becomes an RE2 class; anything else must be a
    // single-character escape.
    auto set = class_escape();
    if (set) {
      if (!*set) return std::unexpected(set->error());
      auto [value, negated] = **set;
      out += value.to_re2(negated);
      return {};
    }
    // false: reserved punctuators are not identity escapes outside a class, so "\-" fails here but
    // works inside "[...]".
    auto cp = character_escape(false);
    if (!cp) return std::unexpected(cp.error());
    append_literal(out, *cp);
    return {};
  }

  // ECMAScript, CharacterClassEscape: \d \D \w \W \s \S \p{} \P{}: a set and whether it is
  // negated. Nothing if the escape at the current position is not one of them.
  std::optional<Result<std::pair<CodePointSet, bool>>> class_escape() {
    // Returns nullopt without moving pos_, so callers can fall back to a single-character escape.
    char32_t c = peek();
    switch (c) {
      case 'd':
        ++pos_;
        return std::pair{digits(), false};
      case 'D':
        ++pos_;
        return std::pair{digits(), true};
      case 'w':
        ++pos_;
        return std::pair{word_chars(), false};
      case 'W':
        ++pos_;
        return std::pair{word_chars(), true};
      case 's':
        ++pos_;
        return std::pair{white_space(), false};
      case 'S':
        ++pos_;
        return std::pair{white_space(), true};
      case 'p':
      case 'P': {
        ++pos_;
        if (!eat('{')) return fail("invalid property escape");
        // "\p{L}" gives name "L" only, and "\p{sc=Greek}" gives name "sc" and value "Greek"; a
        // second '=' or any other character fails.
        std::u32string name, value;
        bool in_value = false;
        while (!at_end() && peek() != '}') {
          char32_t n = peek();
          if (n == '=' && !in_value) {
            in_value = true;
          } else if (text::is_ascii_alnum(n) || n == '_') {
            (in_value ? value : name) += n;
          } else {
            return fail("invalid property escape");
          }
          ++pos_;
        }
        if (!eat('}') || name.empty() || (in_value && value.empty())) {
          return fail("invalid property escape");
        }
        auto set = unicode_property(name, value);
        if (!set) return std::unexpected(set.error());
        return std::pair{std::move(*set), c == 'P'};
      }
      default:
        return std::nullopt;
    }
  }

  // ECMAScript: CharacterEscape, after the backslash; in a class, the ClassSetCharacter escapes
  // \b and ClassSetReservedPunctuator too.
  Result<char32_t> character_escape(bool in_class) {
    char32_t c = peek();
    // pos_ moves past the escape letter before the switch, so each case reads what follows it.
    ++pos_;
    switch (c) {
      case 'f':
        return 0x0C;
      case 'n':
        return 0x0A;
      case 'r':
        return 0x0D;
      case 't':
        return 0x09;
      case 'v':
        return 0x0B;
      case 'c': {
        char32_t letter = peek();
        if (!text::is_ascii_alpha(letter)) return fail("invalid control escape");
        ++pos_;
        // The letter's code modulo 32: 'J' (74) and 'j' (106) both give 10.
        return letter % 32;
      }
      case '0':
        // "\0" is NUL only when no digit follows; "\01" fails.
        if (text::is_ascii_digit(peek())) return fail("invalid decimal escape");
        return 0;
      case 'x': {
        if (!text::is_ascii_hex_digit(peek()) || !text::is_ascii_hex_digit(peek(1))) {
          return fail("invalid hexadecimal escape");
        }
        // Exactly two hex digits: "\x41" gives 0x41.
        char32_t v = text::hex_value(static_cast<char>(peek())) * 16 +
                     text::hex_value(static_cast<char>(peek(1)));
        pos_ += 2;
        return v;
      }
      case 'u': {
        auto v = unicode_escape_value();
        if (!v) return v;
        // A high surrogate escape followed by a low surrogate escape is one code point.
        if (*v >= 0xD800 && *v <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
          std::size_t save = pos_;
          pos_ += 2;
          auto low = unicode_escape_value();
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            return 0x10000 + ((*v - 0xD800) << 10) + (*low - 0xDC00);
          }
          pos_ = save;
        }
        return v;
      }
      default:
        break;
    }
    // Syntax characters and '/' may be escaped anywhere; inside a class, \b means backspace and
    // reserved punctuators may be escaped too.
    if (is_syntax_character(c) || c == '/') return c;
    if (in_class) {
      if (c == 'b') return 0x08;
      if (is_class_set_reserved_punctuator(c)) return c;
    }
    return fail("invalid escape");
  }

  // ECMAScript: RegExpUnicodeEscapeSequence, after "\u".
  Result<char32_t> unicode_escape_value() {
    if (eat('{')) {
      char32_t v = 0;
      std::size_t n = 0;
      while (text::is_ascii_hex_digit(peek())) {
        v = v * 16 + text::hex_value(static_cast<char>(peek()));
        if (v > kMaxCodePoint) return fail("invalid Unicode escape");
        ++pos_;
        ++n;
      }
      if (n == 0 || !eat('}')) return fail("invalid Unicode escape");
      return v;
    }
    char32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (!text::is_ascii_hex_digit(peek())) return fail("invalid Unicode escape");
      v = v * 16 + text::hex_value(static_cast<char>(peek()));
      ++pos_;
    }
    return v;
  }

  // ECMAScript: ClassContents in unicode-sets mode, a ClassSetExpression (ClassUnion,
  // ClassIntersection or ClassSubtraction), after '[' and an optional '^'; stops before ']'.
  Result<CodePointSet> class_contents(std::size_t depth) {
    if (depth > kMaxDepth) return fail("character class is nested too deeply");
    CodePointSet result;
    // "[]" and "[^]" end here with an empty set.
    if (peek() == ']') return result;
    // The first item decides the form: followed by "&&" the class is an intersection chain, by
    // "--" a subtraction chain, otherwise a union.
    bool first_is_range = false;
    auto first = class_union_item(depth, &first_is_range);
    if (!first) return first;
    // "[\w&&\d]" is an intersection; a range cannot start one, so "[a-z&&b]" falls through to the
    // union loop and fails there.
    if (!first_is_range && peek() == '&' && peek(1) == '&') {
      result = *first;
      while (peek() == '&' && peek(1) == '&') {
        pos_ += 2;
        auto operand = class_operand(depth);
        if (!operand) return operand;
        result = result.intersect(*operand);
      }
      // Operators cannot be mixed at one level: "[\w&&\d--5]" stops before "--" and fails, while
      // "[\w&&[\d--5]]" works.
      if (peek() != ']') return fail("invalid set operation in character class");
      return result;
    }
    if (!first_is_range && peek() == '-' && peek(1) == '-') {
      result = *first;
      while (peek() == '-' && peek(1) == '-') {
        pos_ += 2;
        auto operand = class_operand(depth);
        if (!operand) return operand;
        result = result.subtract(*operand);
      }
      if (peek() != ']') return fail("invalid set operation in character class");
      return result;
    }
    result = *first;
    while (!at_end() && peek() != ']') {
      // An operator after several union items, as in "[ab&&c]", fails.
      if ((peek() == '&' && peek(1) == '&') || (peek() == '-' && peek(1) == '-')) {
        return fail("invalid set operation in character class");
      }
      auto item = class_union_item(depth, nullptr);
      if (!item) return item;
      // Items are added unsorted and normalized once after the loop.
      result.add(*item);
    }
    result.normalize();
    return result;
  }

  // ECMAScript: one item of a ClassUnion, a ClassSetRange "a-z" or a ClassSetOperand.
  Result<CodePointSet> class_union_item(std::size_t depth, bool* is_range) {
    if (is_range) *is_range = false;
    auto lo = class_set_character();
    if (!lo) return class_operand(depth);
    if (!*lo) return std::unexpected(lo->error());
    // "a-z" is a range, while in "a--" the '-' is left for the subtraction operator.
    if (peek() == '-' && peek(1) != '-') {
      ++pos_;
      auto hi = class_set_character();
      // A range must end in a single character: "[a-\d]" fails.
      if (!hi) return fail("invalid character class range");
      if (!*hi) return std::unexpected(hi->error());
      if (**hi < **lo) return fail("range out of order in character class");
      if (is_range) *is_range = true;
      return CodePointSet::of(**lo, **hi);
    }
    return CodePointSet::of(**lo, **lo);
  }

  // ECMAScript: ClassSetCharacter, or nothing if the class continues with an operand that is
  // not one (a NestedClass, a CharacterClassEscape or a ClassStringDisjunction \q).
  std::optional<Result<char32_t>> class_set_character() {
    // Reaching the end inside a class is an error, which stops the loops that call this.
    if (at_end()) return Result<char32_t>(fail("unterminated character class"));
    char32_t c = peek();
    if (c == '[') return std::nullopt;
    if (c == '\\') {
      char32_t n = peek(1);
      // These escapes are operands rather than characters: nullopt leaves pos_ on the '\' for
      // class_operand.
      if (n == 'd' || n == 'D' || n == 'w' || n == 'W' || n == 's' || n == 'S' || n == 'p' ||
          n == 'P' || n == 'q') {
        return std::nullopt;
      }
      ++pos_;
      if (at_end()) return Result<char32_t>(fail("\\ at end of pattern"));
      return character_escape(true);
    }
    // "[(]" fails, while "[\(]" is accepted.
    if (is_class_set_syntax_character(c)) {
      return Result<char32_t>(fail("character must be escaped in a character class"));
    }
    // A doubled punctuator outside the operator positions, as in "[a!!b]", fails; a single "!" is
    // accepted.
    if (is_class_set_reserved_double_punctuator_char(c) && peek(1) == c) {
      return Result<char32_t>(fail("reserved double punctuator in character class"));
    }
    ++pos_;
    return c;
  }

  // ECMAScript: ClassSetOperand (NestedClass, ClassSetCharacter; ClassStringDisjunction is
  // refused, as a class of code points cannot hold strings).
  Result<CodePointSet> class_operand(std::size_t depth) {
    // A nested class is complemented here, because its set feeds set operations rather than
    // to_re2.
    if (eat('[')) {
      bool negated = eat('^');
      auto inner = class_contents(depth + 1);
      if (!inner) return inner;
      if (!eat(']')) return fail("unterminated character class");
      return negated ? inner->complement() : *inner;
    }
    // \q is refused; otherwise pos_ steps past '\' to try a class escape, and steps back if there
    // is none so class_set_character rereads the whole escape.
    if (peek() == '\\') {
      if (peek(1) == 'q') return fail("class string disjunctions are not supported");
      ++pos_;
      auto set = class_escape();
      if (set) {
        if (!*set) return std::unexpected(set->error());
        auto [value, negated] = **set;
        return negated ? value.complement() : value;
      }
      --pos_;
    }
    auto c = class_set_character();
    if (!c) return fail("invalid character class");
    if (!*c) return std::unexpected(c->error());
    return CodePointSet::of(**c, **c);
  }

  std::u32string src_;
  std::size_t pos_ = 0;
};

}  // namespace

void append_literal(std::string& out, char32_t c) {
  // ASCII letters, digits and '_' are copied; everything else becomes \x{HEX}, so no character can
  // act as RE2 syntax inside or outside a class: '.' gives \x{2E} and U+1F600 gives \x{1F600}.
  if (c < 0x80 && (text::is_ascii_alnum(c) || c == '_')) {
    out += static_cast<char>(c);
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  // do-while, so 0 still yields "\x{0}".
  do {
    hex.insert(hex.begin(), kHex[c & 0xF]);
    c >>= 4;
  } while (c);
  out += "\\x{" + hex + "}";
}

// Turns UTF-8 text into RE2 text that matches it literally: "a.b" gives "a\x{2E}b".
std::string literal(std::string_view utf8) {
  std::string out;
  for (char32_t c : text::utf8_to_code_points(utf8)) append_literal(out, c);
  return out;
}

// Decodes the pattern to code points and translates all of it; any syntax error or unsupported
// feature comes back as a failure with its message.
Result<std::string> to_re2(std::string_view js_source) {
  return Translator(text::utf8_to_code_points(js_source)).run();
}

}  // namespace platform::js_regexp
