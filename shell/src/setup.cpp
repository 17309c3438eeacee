#include "setup.hpp"

#include "halvorine/bridge_script.hpp"

namespace halvorine {

platform::Result<> setup(platform::App& app) {
  platform::Window* window = app.get_webview_window("main");
  if (!window) platform::fatal("failed to get the web view window labelled \"main\"");
  for (platform::WebView* view : window->web_views()) {
    if (view->label() != "main") continue;
    // Evaluated once, in the current document only; a failed request changes nothing here.
    (void)view->evaluate_script(std::string(kBridgeScript));
  }
  return {};
}

}  // namespace halvorine
