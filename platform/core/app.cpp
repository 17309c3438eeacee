/*
 * Assembles and runs the application. Builder collects plugins, an invoke handler and a setup
 * hook; build creates the backend from the config, then the bridge; run hands control to the
 * backend. App::Impl is the backend's Host. When the backend reports ready, it creates the
 * configured windows and then runs the setup hook once. It routes bridge messages to the bridge,
 * asset requests through the local origin to the asset table, and turned-away navigations to the
 * desktop. It tracks open windows and quits when the last one is destroyed.
 */
#include "platform/app.hpp"

#include <algorithm>
#include <optional>

#include "backend.hpp"
#include "bridge.hpp"
#include "local_origin.hpp"
#include "navigation.hpp"
#include "page_scripts.hpp"
#include "platform/command_groups.hpp"
#include "platform/plugins/groups.hpp"
#include "platform/system.hpp"
#include "window_lookup.hpp"

namespace platform {

// Held behind a unique_ptr, so the Impl that the backend was given as its Host keeps its address
// when an App is moved.
struct App::Impl final : detail::Host {
  Context context;
  std::vector<Plugin> plugins;
  InvokeHandler handler;
  SetupHook setup;
  std::unique_ptr<detail::Backend> backend;
  std::unique_ptr<detail::Bridge> bridge;
  // Filled in by build right after the backend exists; frame_load_failed and serve_asset
  // dereference it without a check.
  std::optional<detail::LocalOrigin> local_origin;  // the backend's, once there is one
  // Set by run; it is still null before that, so the setup hook in ready depends on ready being
  // called only from within run.
  App* owner = nullptr;

  // The application's windows, oldest first, and those that have gone; only the main thread
  // touches them. Declared after the backend, so that they are freed before it.
  std::vector<std::unique_ptr<Window>> open;
  // A destroyed window is moved here instead of being freed, so the Window object outlives the
  // notification that names it.
  std::vector<std::unique_ptr<Window>> gone;

  explicit Impl(Context ctx) : context(std::move(ctx)) {}

  detail::PageScripts page_scripts() const {
    detail::PageScripts scripts;
    // The bridge object script comes first, then each plugin's script in plugin order; a plugin
    // with an empty page_script adds nothing.
    if (context.config.with_global_bridge) {
      scripts.scripts.emplace_back(detail::kBridgeObjectScript);
      scripts.bridge = true;
    }
    for (const Plugin& plugin : plugins) {
      if (!plugin.page_script.empty()) scripts.scripts.push_back(plugin.page_script);
    }
    return scripts;
  }

  void ready() override {
    const detail::PageScripts scripts = page_scripts();
    for (const WindowDefinition& definition : context.config.windows) {
      // Definitions with create unset are skipped. A window that fails to be created ends the
      // process through fatal, before the setup hook has run.
      if (!definition.create) continue;
      auto window = backend->create_window(definition, context.config, scripts);
      if (!window) fatal("Failed to setup app: " + window.error().message);
      open.push_back(std::move(*window));
    }
    // Taken out before it runs, so it can never run twice.
    if (SetupHook hook = std::exchange(setup, nullptr)) {
      if (auto done = hook(*owner); !done) fatal("Failed to setup app: " + done.error().message);
    }
  }

  void bridge_message(WebView& webview, std::string_view document_url, std::string_view message,
                      detail::BridgeReply reply) override {
    bridge->receive(webview, document_url, message, std::move(reply));
  }

  void frame_load_failed(WebView& webview, std::string_view url) override {
    // Only the application's own pages hear of it; any other document has no business knowing.
    if (!local_origin->contains(webview.url())) return;
    (void)webview.evaluate_script(detail::frame_load_failed_script(url));
  }

  void turned_away(WebView&, std::string_view url) override {
    // The only way out to the desktop for what the window turns away.
    if (detail::leaves_for_desktop(url, opener_scope())) (void)hand_to_desktop(std::string(url));
  }

  const ScopeLists* opener_scope() const { return context.policy.group_scope(group_names::opener); }

  AssetResponse serve_asset(std::string_view url) override {
    // However the engine spelled the address, the table reads one spelling of it.
    const std::optional<std::string> spelled = local_origin->spelled(url);
    // An address that the local origin cannot spell as its own gets a plain-text 404 and never
    // reaches the table.
    if (!spelled) {
      const std::string_view message = "Not an address of the local pages.\n";
      return {404, "text/plain", {{"Content-Type", "text/plain"}}, {message.begin(), message.end()}};
    }
    return context.assets.serve(*spelled, local_origin->text());
  }

  void window_destroyed(Window& window) override {
    auto found =
        std::ranges::find_if(open, [&](const auto& each) { return each.get() == &window; });
    // A window that is not in open is ignored, so a second notification for the same window does
    // nothing.
    if (found == open.end()) return;
    gone.push_back(std::move(*found));
    open.erase(found);
    // Quits with status 0 once the last tracked window is gone.
    if (open.empty()) backend->quit(0);
  }

  std::vector<Window*> windows() override {
    std::vector<Window*> list;
    list.reserve(open.size());
    for (const auto& window : open) list.push_back(window.get());
    return list;
  }
};

Builder Builder::with_defaults() {
  Builder builder;
  // By default, every invocation is answered false, and setup succeeds without doing anything.
  builder.handler_ = [](Invocation) { return false; };
  builder.setup_ = [](App&) -> Result<> { return {}; };
  // The platform's own command groups; the access policy decides who may call them.
  builder.plugins_ = plugins::builtin_groups();
  return builder;
}

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

// Rvalue-qualified: building consumes the builder and moves its plugins, handler and hook into
// Impl. A backend failure is returned before any bridge exists.
Result<App> Builder::build(Context context) && {
  auto impl = std::make_unique<App::Impl>(std::move(context));
  impl->plugins = std::move(plugins_);
  impl->handler = std::move(handler_);
  impl->setup = std::move(setup_);
  auto backend = detail::make_backend(*impl, impl->context.config);
  if (!backend) return std::unexpected(backend.error());
  impl->backend = std::move(*backend);
  impl->local_origin.emplace(impl->backend->local_origin());
  // Created last, once plugins and handler are in place, and given the backend's local origin.
  impl->bridge = std::make_unique<detail::Bridge>(impl->context, impl->plugins, impl->handler,
                                                  impl->backend->local_origin());
  return App(std::move(impl));
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

int App::run() {
  impl_->owner = this;
  return impl_->backend->run();
}

// Only windows still in open are searched; destroyed ones are never found.
Window* App::get_webview_window(std::string_view label) {
  return detail::find_webview_window(impl_->windows(), label);
}
const Context& App::context() const { return impl_->context; }
std::string App::local_origin() const { return impl_->backend->local_origin(); }

}  // namespace platform
