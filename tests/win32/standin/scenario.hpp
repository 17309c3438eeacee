#pragma once

// The scenario the stand-in plays, read from the file named by HALVORINE_STANDIN_SCENARIO.
// Its format is described in README.md beside this file.

#include <windows.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview2_api.hpp"

namespace standin {

namespace wv = platform::win32::webview2;

// What an `await` step can wait for; each one happening is counted.
enum class Awaited {
  navigate,
  navigation_completed,
  post,
  execute_script,
  reload,
  close,
  dialog,  // a script dialog's outcome has reached the page
  count
};

struct Step {
  int line = 0;
  std::string text;  // as written, for the record
  std::string verb;
  std::vector<std::string> args;  // the words after the verb, quotes decoded
};

struct NavigationFailure {
  std::string url_prefix;
  wv::COREWEBVIEW2_WEB_ERROR_STATUS status;
  // `fail-once`: only the first such navigation fails.
  bool once = false;
  mutable bool spent = false;
};

struct Scenario {
  // The loader's answer when no runtime is installed: the create call fails, no handler runs.
  std::optional<HRESULT> environment_fails_at_once;
  // The create call succeeds, its handler then gets this error.
  std::optional<HRESULT> environment_fails_later;
  std::optional<HRESULT> controller_fails;
  std::vector<NavigationFailure> failing_navigations;
  // The newest web view interface the runtime has: 1 for ICoreWebView2 only, up to 22 for
  // ICoreWebView2_22 (all the stand-in implements).
  int newest_webview = 22;
  std::vector<Step> steps;
};

// The error names the line and says what is wrong with it.
std::expected<Scenario, std::string> parse_scenario(std::string_view text);

// Names used both in scenarios and in the record.
std::optional<Awaited> awaited_from_name(std::string_view name);
std::string_view awaited_name(Awaited what);
std::optional<wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT> context_from_name(std::string_view name);
std::string_view context_name(wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
std::optional<wv::COREWEBVIEW2_PROCESS_FAILED_KIND> process_failure_from_name(
    std::string_view name);
std::string_view process_failure_name(wv::COREWEBVIEW2_PROCESS_FAILED_KIND kind);
std::optional<wv::COREWEBVIEW2_WEB_ERROR_STATUS> web_error_from_name(std::string_view name);
std::string_view web_error_name(wv::COREWEBVIEW2_WEB_ERROR_STATUS status);
std::optional<wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND> script_dialog_kind_from_name(
    std::string_view name);
std::string_view script_dialog_kind_name(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND kind);
std::optional<wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND> menu_item_kind_from_name(
    std::string_view name);
std::string_view menu_item_kind_name(wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind);
// A context menu item as a scenario writes it: "-" is a separator, "name:kind" an item of
// another kind than a command.
std::optional<std::pair<std::string, wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND>> menu_item_from_text(
    std::string_view text);
std::optional<HRESULT> hresult_from_text(std::string_view text);
// Who sends a request, as a scenario names it: `page` (the main frame, or a frame of its
// origin), `frame` (a frame of another origin), `shared-worker`, `service-worker`.
enum class RequestSource { page, frame, shared_worker, service_worker };
std::optional<RequestSource> request_source_from_name(std::string_view name);
std::string_view request_source_name(RequestSource source);
std::optional<unsigned> milliseconds_from_text(std::string_view text);

}  // namespace standin
