/*
 * Turns scenario text into a Scenario, one line at a time. split_words breaks each line into
 * words, honouring JSON-style quoted strings and '#' comments. Lines starting with environment,
 * controller, navigation or runtime go to apply_setup, which changes fields of the Scenario. Every
 * other line must name a verb in step_rules, have a word count within that rule and pass
 * check_step before it is appended as a Step. The first problem stops parsing and is returned as
 * text prefixed with its line number. Constexpr name tables translate between scenario words and
 * enum values in both directions.
 */
#include "scenario.hpp"

#include <array>
#include <cstdlib>
#include <utility>

namespace standin {

namespace {

// Pairs each scenario word with its value. Lookups scan in order, so the first matching entry wins
// in either direction.
template <typename Value, std::size_t N>
using NameTable = std::array<std::pair<std::string_view, Value>, N>;

// The words an await step accepts as its first argument; check_step rejects any other.
constexpr NameTable<Awaited, 7> awaited_names{{
    {"navigate", Awaited::navigate},
    {"navigation-completed", Awaited::navigation_completed},
    {"post", Awaited::post},
    {"execute-script", Awaited::execute_script},
    {"reload", Awaited::reload},
    {"close", Awaited::close},
    {"dialog", Awaited::dialog},
}};

// A script-dialog step's first word must be one of these four.
constexpr NameTable<wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND, 4> script_dialog_kind_names{{
    {"alert", wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT},
    {"confirm", wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM},
    {"prompt", wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT},
    {"beforeunload", wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD},
}};

// Used after the colon in context-menu items. separator is listed so menu_item_kind_name can print
// it, but menu_item_from_text refuses it as a suffix and accepts only a bare '-'.
constexpr NameTable<wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND, 5> menu_item_kind_names{{
    {"command", wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND},
    {"check-box", wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX},
    {"radio", wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO},
    {"separator", wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR},
    {"submenu", wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU},
}};

// The optional third word of a request step. context_name maps a value back to its word, and
// values missing here print as unlisted.
constexpr NameTable<wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT, 17> context_names{{
    {"all", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL},
    {"document", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
    {"stylesheet", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
    {"image", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
    {"media", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
    {"font", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
    {"script", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
    {"xml-http-request", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
    {"fetch", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
    {"text-track", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK},
    {"event-source", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE},
    {"websocket", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET},
    {"manifest", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST},
    {"signed-exchange", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE},
    {"ping", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING},
    {"csp-violation-report", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT},
    {"other", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER},
}};

// The single word of a process-failed step.
constexpr NameTable<wv::COREWEBVIEW2_PROCESS_FAILED_KIND, 10> process_failure_names{{
    {"browser-process-exited", wv::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED},
    {"render-process-exited", wv::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
    {"render-process-unresponsive",
     wv::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE},
    {"frame-render-process-exited",
     wv::COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED},
    {"utility-process-exited", wv::COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED},
    {"sandbox-helper-process-exited",
     wv::COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED},
    {"gpu-process-exited", wv::COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED},
    {"ppapi-plugin-process-exited",
     wv::COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED},
    {"ppapi-broker-process-exited",
     wv::COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED},
    {"unknown-process-exited", wv::COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED},
}};

// Read by navigation setup lines and by the status after fail in a frame-navigation step.
constexpr NameTable<wv::COREWEBVIEW2_WEB_ERROR_STATUS, 19> web_error_names{{
    {"unknown", wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
    {"certificate-common-name-is-incorrect",
     wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT},
    {"certificate-expired", wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED},
    {"client-certificate-contains-errors",
     wv::COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS},
    {"certificate-revoked", wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED},
    {"certificate-is-invalid", wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
    {"server-unreachable", wv::COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
    {"timeout", wv::COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
    {"error-http-invalid-server-response",
     wv::COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {"connection-aborted", wv::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
    {"connection-reset", wv::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
    {"disconnected", wv::COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED},
    {"cannot-connect", wv::COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
    {"host-name-not-resolved", wv::COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
    {"operation-canceled", wv::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
    {"redirect-failed", wv::COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},
    {"unexpected-error", wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR},
    {"valid-authentication-credentials-required",
     wv::COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED},
    {"valid-proxy-authentication-required",
     wv::COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED},
}};

// Linear search with an exact, case-sensitive match. It returns empty when the name is absent, and
// callers turn that into an error message.
template <typename Value, std::size_t N>
std::optional<Value> from_name(const NameTable<Value, N>& table, std::string_view name) {
  for (const auto& [entry_name, value] : table) {
    if (entry_name == name) return value;
  }
  return std::nullopt;
}

// Reverse lookup. A value missing from the table comes back as unlisted rather than failing, so
// printing never stops on an unknown value.
template <typename Value, std::size_t N>
std::string_view to_name(const NameTable<Value, N>& table, Value value) {
  for (const auto& [name, entry_value] : table) {
    if (entry_value == value) return name;
  }
  return "unlisted";
}

// Encodes one code point as one to four UTF-8 bytes. Example: U+00E9 is below 0x800, so it becomes
// 0xC0|(0xE9>>6)=0xC3 followed by 0x80|(0xE9&0x3F)=0xA9. A lone surrogate from split_words reaches
// here unchanged and takes the three-byte branch.
void append_utf8(std::string& out, unsigned code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xc0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3f));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xe0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code_point & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code_point & 0x3f));
  }
}

// Reads exactly four hex digits, in either case, starting at 'at'. It returns empty if fewer than
// four characters remain or any character is not hex. Example: "00e9" gives 0xE9.
std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    value <<= 4;
    if (c >= '0' && c <= '9')
      value |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value |= static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return value;
}

// Splits a line into words. A word that starts with a double quote is a JSON string literal
// and may hold spaces; '#' outside a literal starts a comment.
std::expected<std::vector<std::string>, std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  // Walks the line once. Each branch leaves i just past what it consumed, so every iteration
  // advances.
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      // '#' ends the line only between words. Inside a literal it is an ordinary character, and
      // inside a bare word it stays part of that word.
      break;
    } else if (c == '"') {
      std::string word;
      ++i;
      // Set only when the closing quote is met. A line that runs out first is rejected after the
      // inner loop.
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          word += d;
          continue;
        }
        // A backslash as the last character of the line has nothing to escape.
        if (i >= line.size()) return std::unexpected("a string ends in a backslash");
        char e = line[i++];
        switch (e) {
          case '"':
            word += '"';
            break;
          case '\\':
            word += '\\';
            break;
          case '/':
            word += '/';
            break;
          case 'b':
            word += '\b';
            break;
          case 'f':
            word += '\f';
            break;
          case 'n':
            word += '\n';
            break;
          case 'r':
            word += '\r';
            break;
          case 't':
            word += '\t';
            break;
          case 'u': {
            auto unit = hex4(line, i);
            if (!unit) return std::unexpected("a \\u escape needs four hex digits");
            i += 4;
            unsigned code_point = *unit;
            if (code_point >= 0xd800 && code_point < 0xdc00 && i + 6 <= line.size() &&
                line[i] == '\\' && line[i + 1] == 'u') {
              auto low = hex4(line, i + 2);
              if (low && *low >= 0xdc00 && *low < 0xe000) {
                code_point = 0x10000 + ((code_point - 0xd800) << 10) + (*low - 0xdc00);
                i += 6;
              }
            }
            append_utf8(word, code_point);
            break;
          }
          default:
            return std::unexpected(std::string("unknown escape \\") + e);
        }
      }
      if (!closed) return std::unexpected("a string is not closed");
      words.push_back(std::move(word));
    } else {
      // A bare word runs to the next space, tab or carriage return. Quotes and backslashes inside
      // it are kept literally.
      std::size_t end = line.find_first_of(" \t\r", i);
      if (end == std::string_view::npos) end = line.size();
      words.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// Bounds on how many words may follow a verb. parse_scenario enforces them before calling
// check_step, so check_step can index the guaranteed words without range checks.
struct StepRule {
  std::string_view verb;
  std::size_t least;
  std::size_t most;
};

// The words each step takes after its verb.
constexpr std::array<StepRule, 16> step_rules{{
    {"await", 1, 2},
    {"await-file", 1, 2},
    {"wait", 1, 1},
    {"request", 2, 64},
    {"message", 2, 2},
    {"message-json", 2, 2},
    {"navigate", 1, 1},
    {"new-window", 1, 1},
    {"process-failed", 1, 1},
    {"script-result", 1, 1},
    {"close-parent", 0, 0},
    {"note", 1, 1},
    {"script-dialog", 3, 4},
    {"download", 1, 1},
    {"context-menu", 1, 64},
    {"frame-navigation", 1, 3},
}};

// Checks the words of a step beyond their number; empty when they are fine.
std::string check_step(const Step& step) {
  // a holds the words after the verb, already counted against step_rules. a[0] therefore exists
  // for every verb indexed here, since each has a minimum of at least one.
  const auto& a = step.args;
  if (step.verb == "await") {
    if (!awaited_from_name(a[0])) return "unknown thing to await: " + a[0];
    if (a.size() == 2 && !milliseconds_from_text(a[1])) return "bad timeout: " + a[1];
  } else if (step.verb == "await-file") {
    if (a.size() == 2 && !milliseconds_from_text(a[1])) return "bad timeout: " + a[1];
  } else if (step.verb == "wait") {
    if (!milliseconds_from_text(a[0])) return "bad milliseconds: " + a[0];
  } else if (step.verb == "request") {
    // The first two words are not checked here. From the third word on, a request takes an
    // optional context, then an optional "source <kind>", then any number of header pairs, in that
    // order. Example: request x y script header "A: b" passes; a context placed after a header
    // fails as a bad header.
    std::size_t next = 2;
    if (next < a.size() && a[next] != "header" && a[next] != "source") {
      if (!context_from_name(a[next])) return "unknown resource context: " + a[next];
      ++next;
    }
    if (next < a.size() && a[next] == "source") {
      if (next + 1 >= a.size() || !request_source_from_name(a[next + 1]))
        return "expected source page|frame|shared-worker|service-worker";
      next += 2;
    }
    // Each remaining pair must start with the word header, so an odd trailing word fails.
    for (; next < a.size(); next += 2) {
      if (a[next] != "header" || next + 1 >= a.size()) return "expected header \"Name: value\"";
      if (a[next + 1].find(':') == std::string::npos) return "a header needs a colon";
    }
  } else if (step.verb == "frame-navigation") {
    // Accepts one word, or three where the second is fail and the third a known web error name.
    // Two words are always rejected.
    if (a.size() == 2 || (a.size() == 3 && (a[1] != "fail" || !web_error_from_name(a[2]))))
      return "expected frame-navigation <url> [fail <status>]";
  } else if (step.verb == "process-failed") {
    if (!process_failure_from_name(a[0])) return "unknown process failure: " + a[0];
  } else if (step.verb == "script-dialog") {
    if (!script_dialog_kind_from_name(a[0])) return "unknown script dialog: " + a[0];
  } else if (step.verb == "context-menu") {
    // Every word is a menu item, and the first bad one is reported.
    for (const std::string& item : a) {
      if (!menu_item_from_text(item)) return "bad menu item: " + item;
    }
  }
  return {};
}

// Setup lines change how the stand-in answers rather than adding a step.
std::string apply_setup(const std::vector<std::string>& w, Scenario& scenario) {
  // fail stores the code in environment_fails_at_once and fail-later stores it in
  // environment_fails_later. Success codes such as 0 are refused, while 0x80070002 is read as hex
  // by hresult_from_text.
  if (w[0] == "environment" && w.size() == 3 && (w[1] == "fail" || w[1] == "fail-later")) {
    auto result = hresult_from_text(w[2]);
    if (!result || SUCCEEDED(*result)) return "expected a failing HRESULT such as 0x80070002";
    (w[1] == "fail" ? scenario.environment_fails_at_once : scenario.environment_fails_later) =
        *result;
    return {};
  }
  if (w[0] == "controller" && w.size() == 3 && w[1] == "fail") {
    auto result = hresult_from_text(w[2]);
    if (!result || SUCCEEDED(*result)) return "expected a failing HRESULT";
    scenario.controller_fails = *result;
    return {};
  }
  // Entries accumulate in order. w[1] is stored as written, and the flag is true only for
  // fail-once.
  if (w[0] == "navigation" && w.size() == 4 && (w[2] == "fail" || w[2] == "fail-once")) {
    auto status = web_error_from_name(w[3]);
    if (!status) return "unknown web error status: " + w[3];
    scenario.failing_navigations.push_back({w[1], *status, w[2] == "fail-once"});
    return {};
  }
  // Accepts ICoreWebView2 alone, which sets newest to 1, or ICoreWebView2_N for N from 2 to 22.
  // The 13 characters dropped are the length of ICoreWebView2. Example: ICoreWebView2_10 leaves
  // _10, the underscore is skipped and 10 is stored. ICoreWebView2X fails for lacking the
  // underscore, and ICoreWebView2_ fails because nothing is left to read as a number.
  if (w[0] == "runtime" && w.size() == 2 && w[1].starts_with("ICoreWebView2")) {
    const std::string_view version = std::string_view(w[1]).substr(13);
    int newest = 1;
    if (!version.empty()) {
      auto number = milliseconds_from_text(version.substr(version.front() == '_' ? 1 : 0));
      if (version.front() != '_' || !number || *number < 2 || *number > 22)
        return "expected runtime ICoreWebView2 or ICoreWebView2_2 ... ICoreWebView2_22";
      newest = static_cast<int>(*number);
    }
    scenario.newest_webview = newest;
    return {};
  }
  // Also reached when a known setup word has the wrong count or shape, for example environment
  // fail with no HRESULT.
  return "expected: environment fail|fail-later <hresult>, controller fail <hresult>, "
         "navigation <url-prefix> fail|fail-once <status>, runtime <newest web view interface>";
}

}  // namespace

// number counts from 1 and includes blank and comment-only lines, so messages point at the lines
// of the text as written.
std::expected<Scenario, std::string> parse_scenario(std::string_view text) {
  Scenario scenario;
  int number = 0;
  while (!text.empty()) {
    ++number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline, in which case text becomes empty and the loop ends. A
    // trailing newline leaves text empty too, so it adds no extra line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Stripping a CRLF ending here keeps the carriage return out of the line text that Step
    // stores.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    auto where = [&](const std::string& what) {
      return "scenario line " + std::to_string(number) + ": " + what;
    };
    auto words = split_words(line);
    if (!words) return std::unexpected(where(words.error()));
    // No words means the line was blank or only a comment.
    if (words->empty()) continue;

    const std::string& verb = words->front();
    if (verb == "environment" || verb == "controller" || verb == "navigation" ||
        verb == "runtime") {
      if (auto problem = apply_setup(*words, scenario); !problem.empty()) {
        return std::unexpected(where(problem));
      }
      continue;
    }
    const StepRule* rule = nullptr;
    // The scan keeps the last match, but the verbs in step_rules are distinct, so at most one
    // matches.
    for (const auto& candidate : step_rules) {
      if (candidate.verb == verb) rule = &candidate;
    }
    if (!rule) return std::unexpected(where("unknown step: " + verb));
    // The step keeps its line number and the raw line beside the parsed words, and args excludes
    // the verb.
    Step step{number, std::string(line), verb, {words->begin() + 1, words->end()}};
    // The count check must come before check_step, which indexes args on the strength of these
    // bounds.
    if (step.args.size() < rule->least || step.args.size() > rule->most) {
      return std::unexpected(where("wrong number of words for " + verb));
    }
    if (auto problem = check_step(step); !problem.empty()) return std::unexpected(where(problem));
    scenario.steps.push_back(std::move(step));
  }
  return scenario;
}

// The kinds accepted after source in a request step.
constexpr NameTable<RequestSource, 4> request_source_names{{
    {"page", RequestSource::page},
    {"frame", RequestSource::frame},
    {"shared-worker", RequestSource::shared_worker},
    {"service-worker", RequestSource::service_worker},
}};

// Each pair below wraps one table. The from_name form returns empty for an unknown word, and the
// name form returns unlisted for a value that is not in the table.
std::optional<RequestSource> request_source_from_name(std::string_view name) {
  return from_name(request_source_names, name);
}
std::string_view request_source_name(RequestSource source) {
  return to_name(request_source_names, source);
}

std::optional<Awaited> awaited_from_name(std::string_view name) {
  return from_name(awaited_names, name);
}
std::string_view awaited_name(Awaited what) { return to_name(awaited_names, what); }

std::optional<wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT> context_from_name(std::string_view name) {
  return from_name(context_names, name);
}
std::string_view context_name(wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return to_name(context_names, context);
}

std::optional<wv::COREWEBVIEW2_PROCESS_FAILED_KIND> process_failure_from_name(
    std::string_view name) {
  return from_name(process_failure_names, name);
}
std::string_view process_failure_name(wv::COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  return to_name(process_failure_names, kind);
}

std::optional<wv::COREWEBVIEW2_WEB_ERROR_STATUS> web_error_from_name(std::string_view name) {
  return from_name(web_error_names, name);
}
std::string_view web_error_name(wv::COREWEBVIEW2_WEB_ERROR_STATUS status) {
  return to_name(web_error_names, status);
}

std::optional<wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND> script_dialog_kind_from_name(
    std::string_view name) {
  return from_name(script_dialog_kind_names, name);
}
std::string_view script_dialog_kind_name(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND kind) {
  return to_name(script_dialog_kind_names, kind);
}

std::optional<wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND> menu_item_kind_from_name(
    std::string_view name) {
  return from_name(menu_item_kind_names, name);
}
std::string_view menu_item_kind_name(wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
  return to_name(menu_item_kind_names, kind);
}

// Reads a context-menu item as name or name:kind, where the kind defaults to command; a lone '-'
// is a separator. Example: Copy:check-box gives (Copy, CHECK_BOX). ':radio' fails for an empty
// name, and Copy: or A:separator fail on the kind.
std::optional<std::pair<std::string, wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND>> menu_item_from_text(
    std::string_view text) {
  if (text == "-")
    return std::pair{std::string("separator"), wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR};
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  if (name.empty()) return std::nullopt;
  auto kind = wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  if (colon != std::string_view::npos) {
    auto named = menu_item_kind_from_name(text.substr(colon + 1));
    if (!named || *named == wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return std::nullopt;
    kind = *named;
  }
  return std::pair{std::string(name), kind};
}

std::optional<HRESULT> hresult_from_text(std::string_view text) {
  // strtoul needs a null-terminated string, which a string_view does not guarantee.
  std::string copy(text);
  char* end = nullptr;
  // Base 0 lets strtoul read 0x hex, leading-zero octal or decimal.
  unsigned long value = std::strtoul(copy.c_str(), &end, 0);
  // Empty text is rejected explicitly because strtoul would consume nothing and still leave end on
  // the terminator. The whole word must be consumed and fit 32 bits. The cast then wraps a value
  // such as 0x80070002 to the negative HRESULT that FAILED tests for.
  if (copy.empty() || *end != '\0' || value > 0xffffffffUL) return std::nullopt;
  return static_cast<HRESULT>(value);
}

// Decimal only, from 0 to 600000. apply_setup also uses this to read the interface number in a
// runtime line.
std::optional<unsigned> milliseconds_from_text(std::string_view text) {
  std::string copy(text);
  char* end = nullptr;
  unsigned long value = std::strtoul(copy.c_str(), &end, 10);
  if (copy.empty() || *end != '\0' || value > 600000UL) return std::nullopt;
  return static_cast<unsigned>(value);
}

}  // namespace standin
