#pragma once

// One web view's page in the engine host (live mode, link.hpp): what the host program asks of
// the web view goes to the host's page, what happens there comes back as the web view's events,
// and the page's pixels are painted into a window of the stand-in's own inside the controller's
// parent, whose mouse and keyboard input goes back to the page, as the real engine's window does.

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "com.hpp"
#include "link.hpp"

namespace standin {
class WebView;
class Controller;
}  // namespace standin

namespace standin::live {

class Page {
 public:
  // The live page of `view`; nullptr when the stand-in plays scenarios.
  static Page* of(const WebView* view);
  // Made with the controller, before the host gets it.
  static HRESULT open(WebView* view, Controller* controller, HWND parent);

  // What the host program asks of the engine.
  void navigate(std::int64_t navigation, const std::wstring& uri);
  void execute(const std::wstring& script,
               Ref<wv::ICoreWebView2ExecuteScriptCompletedHandler> done);
  void post(const std::wstring& message, bool as_json);
  void add_script(const std::wstring& id, const std::wstring& script);
  void remove_script(const std::wstring& id);
  void set_bounds(const RECT& bounds);
  void set_visible(bool visible);
  void set_background(wv::COREWEBVIEW2_COLOR color);
  void close();

 private:
  Page(int id, WebView* view, HWND parent);
  static void receive(Message& message);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  void send(json body, std::string_view binary = {});
  void on_paused(const json& body);
  void on_document(const json& body);
  void on_loaded(const json& body);
  void on_new_window(const json& body);
  // Child frames' navigations: false when the window cancelled this one.
  bool on_frame_navigation_starting(const json& body, std::int64_t ask, std::int64_t& navigation);
  void on_frame_loaded(const json& body);
  void complete_frame_navigation(std::int64_t navigation, bool success,
                                 wv::COREWEBVIEW2_WEB_ERROR_STATUS status);
  void on_frame(const json& body, std::string& pixels);
  // Downloads and script dialogs: the window's answer goes back to the host's page.
  void on_download(const json& body);
  void on_script_dialog(const json& body);
  void on_context_menu(const json& body);
  void answer_request(std::int64_t ask, std::int64_t navigation, const char* action);
  void paint();
  void mouse(const char* type, LPARAM lparam, const char* button);
  void key(const char* type, WPARAM wparam, LPARAM lparam);

  int id_;
  Ref<WebView> view_;
  HWND parent_;
  HWND window_ = nullptr;
  wv::COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  RECT bounds_{};
  bool closed_ = false;
  // Navigate calls whose requests have not reached the host's page yet.
  std::deque<std::pair<std::int64_t, std::wstring>> pending_navigations_;
  std::map<std::int64_t, Ref<wv::ICoreWebView2ExecuteScriptCompletedHandler>> executions_;
  std::int64_t last_execution_ = 0;
  // The latest picture of the page: top-down BGRA rows.
  int frame_width_ = 0;
  int frame_height_ = 0;
  std::string frame_;
  // Mouse state, for the host's page, which counts clicks and buttons itself.
  int buttons_ = 0;
  int clicks_ = 0;
  DWORD last_press_time_ = 0;
  POINT last_press_{};
  POINT last_point_{};
};

}  // namespace standin::live
