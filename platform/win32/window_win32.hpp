#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend_win32.hpp"
#include "platform/window.hpp"

namespace platform::win32 {

// What fills a window's client area: the web view's engine controller, once there is one. The
// window keeps it informed of everything it has to follow.
class ClientContent {
 public:
  virtual ~ClientContent() = default;
  // The client area in physical pixels; called once when attached and after every change.
  virtual void resize(const RECT& client) = 0;
  // False while the window is minimised: content that cannot be seen need not render.
  virtual void set_visible(bool visible) = 0;
  // The window moved on the screen; pop-ups of the content are placed from its position.
  virtual void moved() = 0;
  // The window got the keyboard focus; the content takes it.
  virtual void focus() = 0;
  // The window is being destroyed: the content lets go of it and reports nothing more.
  virtual void close() = 0;
};

class Win32WindowShell final : public Window, public WindowQueries {
 public:
  // Made hidden; show() puts it on the screen.
  static Result<std::unique_ptr<Win32WindowShell>> create(Win32Backend& backend, unsigned id,
                                                          const WindowDefinition& definition,
                                                          const AppConfiguration& config);
  ~Win32WindowShell() override;

  const std::string& label() const override { return label_; }
  std::span<WebView* const> web_views() const override { return views_; }
  Result<> request_close() override;
  Result<> set_minimized(bool minimized) override;
  Result<> set_visible(bool visible) override;
  Result<> begin_move_drag() override;
  // In window_queries_win32.cpp.
  Result<> toggle_maximize() override;
  Result<WindowGeometry> geometry() const override;
  WindowFlags flags() const override;
  std::string title() const override;
  Theme theme() const override;
  Result<Monitors> monitors() const override;
  Result<PhysicalPosition> cursor_position() const override;
  std::vector<Window*> application_windows() override;
  const WindowQueries* queries() const override { return this; }

  unsigned id() const { return id_; }
  HWND hwnd() const { return hwnd_; }
  // The client area in physical pixels, where content goes.
  RECT client_bounds() const;
  // Hands the client area to content (the web view's controller) and lists view as this
  // window's web view.
  void attach(std::unique_ptr<ClientContent> content, WebView* view);
  // Shows the window as its definition says, and from then on tells the backend when it ends.
  void show();
  // Ends a window that was never shown, without a word to anyone.
  void discard();

  // The procedure of every window of the class; it finds its window from the handle.
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  struct Limits {
    std::optional<double> min_width, min_height, max_width, max_height;
  };

  Win32WindowShell(Win32Backend& backend, unsigned id, const WindowDefinition& definition);
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // Runs action on the event loop: now when called there, queued when called elsewhere.
  Result<> on_loop(std::function<Result<>(Win32WindowShell&)> action);
  void fit_to_definition();
  void limit_tracking(MINMAXINFO& info) const;
  // The outer size, in physical pixels at `dpi`, of a window whose client area is `width` x
  // `height` logical pixels.
  SIZE outer_for(double width, double height, UINT dpi) const;
  // Reaches the composited frame into the client area, which gives the window its shadow.
  void extend_frame();

  Win32Backend& backend_;
  unsigned id_;
  std::string label_;
  double width_;
  double height_;
  Limits limits_;
  bool resizable_;
  bool closable_;
  bool visible_at_start_;
  bool focus_at_start_;
  bool maximized_at_start_;
  bool centred_;
  // Undecorated with the system's shadow: a caption style whose frame is calculated away.
  bool frameless_;
  std::optional<Theme> theme_;
  HWND hwnd_ = nullptr;
  HBRUSH background_ = nullptr;
  HICON icon_ = nullptr;
  std::unique_ptr<ClientContent> content_;
  std::vector<WebView*> views_;
  bool announced_ = false;
  // False from the moment the system starts destroying the window.
  bool alive_ = true;
  bool minimized_ = false;
};

}  // namespace platform::win32
