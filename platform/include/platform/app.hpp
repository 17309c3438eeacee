#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/invocation.hpp"
#include "platform/plugin.hpp"
#include "platform/window.hpp"

namespace platform {

class App;

using SetupHook = std::function<Result<>(App&)>;

class Builder {
 public:
  // The platform's defaults: no plugin, a handler that knows no command, a setup step that
  // does nothing and succeeds.
  static Builder with_defaults();

  Builder& plugin(Plugin plugin);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  Result<App> build(Context context) &&;

 private:
  Builder() = default;
  friend class App;
  std::vector<Plugin> plugins_;
  InvokeHandler handler_;
  SetupHook setup_;
};

class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  // Runs the event loop until the last window has closed; returns the exit status.
  int run();

  // The window that holds the web view labelled `label`, if every web view of that window
  // carries the window's label; otherwise nothing.
  Window* get_webview_window(std::string_view label);
  const Context& context() const;
  // The origin under which the embedded assets are served, e.g. "app://localhost".
  std::string local_origin() const;

  struct Impl;

 private:
  friend class Builder;
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
