#include "backend_gtk.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "profile.hpp"
#include "window_gtk.hpp"

namespace platform::gtk {
namespace {

// The engine's content rule list that blocks every top-level document but `addresses` before
// its request is made. Its URL filters are regular expressions of a small syntax, in which the
// addresses are written literally.
std::string top_level_rule(const std::vector<std::string>& addresses) {
  using nlohmann::json;
  json rules = json::array();
  rules.push_back({{"trigger", {{"url-filter", ".*"}, {"resource-type", json::array({"top-document"})}}},
                   {"action", {{"type", "block"}}}});
  for (const std::string& address : addresses) {
    std::string pattern = "^";
    for (const char c : address) {
      if (std::string_view(".*+?()[]{}|^$\\").find(c) != std::string_view::npos) pattern += '\\';
      pattern += c;
    }
    pattern += '$';
    rules.push_back({{"trigger",
                      {{"url-filter", pattern},
                       {"url-filter-is-case-sensitive", true},
                       {"resource-type", json::array({"top-document"})}}},
                     {"action", {{"type", "ignore-previous-rules"}}}});
  }
  return rules.dump();
}

}  // namespace

GtkBackend::GtkBackend(detail::Host& host, const AppConfiguration& config) : host_(host) {
  // The profile lives where this desktop keeps application data, named by the identifier.
  WebKitWebsiteDataManager* data = nullptr;
  const bool private_profile = !config.windows.empty() && config.windows.front().incognito;
  const std::string& name = detail::profile_name(config);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), name.c_str(), nullptr);
  if (private_profile) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr);
    data = webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory",
                                           cache_dir, nullptr);
    g_free(data_dir);
  }
  // Compiled rules are the engine's cache; they hold no page data, a private profile's either.
  gchar* rules_dir = g_build_filename(cache_dir, "content-rules", nullptr);
  content_rules_ = webkit_user_content_filter_store_new(rules_dir);
  g_free(rules_dir);
  g_free(cache_dir);
  cancellable_ = g_cancellable_new();
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  webkit_web_context_register_uri_scheme(context_, kAssetScheme, &GtkBackend::serve_request, this,
                                         nullptr);
  // Secure, so an https frame inside a local page is no mixed content.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  // Downloads that got past the windows' answers (a link's download attribute, say).
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download), nullptr);

  for (const WindowDefinition& definition : config.windows) {
    if (definition.create)
      compile_top_level_rule(definition.label,
                             detail::TopLevelDocuments(first_page(definition.url)));
  }
}

std::string GtkBackend::first_page(const WindowUrl& url) const {
  return detail::first_page_address(url, local_origin());
}

void GtkBackend::compile_top_level_rule(const std::string& label,
                                        const detail::TopLevelDocuments& documents) {
  // The map's entries stay where they are: the one for this label comes back with the result.
  TopLevelRule& rule = rules_[label];
  const std::string rules = top_level_rule(documents.addresses());
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  const std::string name = "top-level-" + label;
  webkit_user_content_filter_store_save(content_rules_, name.c_str(), source, cancellable_,
                                        &GtkBackend::on_top_level_rule, &rule);
  g_bytes_unref(source);
}

void GtkBackend::on_top_level_rule(GObject* store, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (cancelled) return;  // the backend, and the rule with it, has gone
  TopLevelRule& rule = *static_cast<TopLevelRule*>(data);
  rule.done = true;
  rule.filter = filter;
  for (GtkWebViewShell* web_view : std::exchange(rule.waiting, {}))
    web_view->top_level_rule_ready(filter);
}

void GtkBackend::when_top_level_rule_ready(const std::string& label,
                                           const detail::TopLevelDocuments& documents,
                                           GtkWebViewShell* web_view) {
  if (!rules_.contains(label)) compile_top_level_rule(label, documents);
  TopLevelRule& rule = rules_[label];
  if (rule.done) {
    web_view->top_level_rule_ready(rule.filter);
  } else {
    rule.waiting.push_back(web_view);
  }
}

void GtkBackend::forget(GtkWebViewShell* web_view) {
  for (auto& [label, rule] : rules_) std::erase(rule.waiting, web_view);
}

GtkBackend::~GtkBackend() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  for (auto& [label, rule] : rules_) {
    if (rule.filter) webkit_user_content_filter_unref(rule.filter);
  }
  if (context_) {
    g_signal_handlers_disconnect_by_func(context_, reinterpret_cast<gpointer>(on_download), nullptr);
    g_object_unref(context_);
  }
  if (content_rules_) g_object_unref(content_rules_);
}

void GtkBackend::on_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // No download is ever taken (content_rules.hpp). Cancelled as it starts, before the engine
  // has chosen where to write, so nothing is created, replaced or removed.
  webkit_download_cancel(download);
}

std::string GtkBackend::local_origin() const { return detail::custom_scheme_origin(); }

Result<std::unique_ptr<Window>> GtkBackend::create_window(const WindowDefinition& definition,
                                                          const AppConfiguration& config,
                                                          const detail::PageScripts& scripts) {
  return std::make_unique<GtkWindowShell>(*this, definition, config, scripts);
}

int GtkBackend::run() {
  running_ = true;
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) -> gboolean {
        static_cast<GtkBackend*>(self)->host_.ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
  running_ = false;
  return exit_status_;
}

void GtkBackend::quit(int status) {
  exit_status_ = status;
  if (running_) gtk_main_quit();
}

void GtkBackend::serve_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  // A web view's pages wait for its top-level rule: the engine has it before any page of ours
  // can frame another (GtkWebViewShell::hold).
  if (GtkWebViewShell* web_view = GtkWebViewShell::of(webkit_uri_scheme_request_get_web_view(request));
      web_view && web_view->hold(request))
    return;
  backend->answer(request);
}

void GtkBackend::answer(WebKitURISchemeRequest* request) {
  AssetResponse response = host_.serve_asset(webkit_uri_scheme_request_get_uri(request));

  GBytes* body = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
  // Content-Type must be among the headers too: setting headers drops the separate content type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace platform::gtk

namespace platform::detail {

Result<std::unique_ptr<Backend>> make_backend(Host& host, const AppConfiguration& config) {
  // The desktop ties a window to its desktop entry by the program name: X11 WM_CLASS (instance
  // and class) and the Wayland app id. The entry is named after the identifier, so both are it.
  const std::string& program = detail::profile_name(config);
  if (!program.empty()) g_set_prgname(program.c_str());
  if (!config.product_name.empty()) g_set_application_name(config.product_name.c_str());
  // Command-line arguments are not the program's input: GTK gets none of them.
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  // The Wayland app id is the program name as it is, but the X11 class is GTK's program class:
  // the name with a capital first letter, which matches no entry. Set after gtk_init, which
  // would put GTK's back.
  if (!program.empty()) gdk_set_program_class(program.c_str());
  return std::make_unique<gtk::GtkBackend>(host, config);
}

}  // namespace platform::detail
