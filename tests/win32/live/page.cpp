#include "page.hpp"

#include <windowsx.h>

#include "objects.hpp"
#include "scenario.hpp"

namespace standin::live {

namespace {

constexpr wchar_t view_class[] = L"HalvorineStandInLiveView";

std::map<int, Page*>& pages() {
  static auto* all = new std::map<int, Page*>();
  return *all;
}
std::map<const WebView*, Page*>& pages_by_view() {
  static auto* all = new std::map<const WebView*, Page*>();
  return *all;
}

HINSTANCE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

std::string text(const json& body, const char* key) {
  auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}
std::int64_t number(const json& body, const char* key) {
  auto found = body.find(key);
  return found != body.end() && found->is_number() ? found->get<std::int64_t>() : 0;
}
bool flag(const json& body, const char* key) {
  auto found = body.find(key);
  return found != body.end() && found->is_boolean() && found->get<bool>();
}

json colour_json(wv::COREWEBVIEW2_COLOR c) {
  return {{"r", c.R}, {"g", c.G}, {"b", c.B}, {"a", c.A}};
}

int modifiers() {
  int bits = 0;
  if (GetKeyState(VK_MENU) & 0x8000) bits |= 1;
  if (GetKeyState(VK_CONTROL) & 0x8000) bits |= 2;
  if (GetKeyState(VK_SHIFT) & 0x8000) bits |= 8;
  return bits;
}

// The response a host handler set, as the host's page is to get it: status, reason, headers and
// the body read from where its stream stands to its end.
json response_json(wv::ICoreWebView2WebResourceResponse* response, std::string& body) {
  int status = 0;
  response->get_StatusCode(&status);
  LPWSTR reason = nullptr;
  response->get_ReasonPhrase(&reason);
  json headers = json::array();
  Ref<wv::ICoreWebView2HttpResponseHeaders> all;
  // Responses come from the stand-in's CreateWebResourceResponse only: their headers are its own.
  if (SUCCEEDED(response->get_Headers(all.put())) && all) {
    for (const Header& header : static_cast<ResponseHeaders*>(all.get())->all())
      headers.push_back({utf8(header.name), utf8(header.value)});
  }
  Ref<IStream> content;
  if (SUCCEEDED(response->get_Content(content.put())) && content) {
    char buffer[16384];
    for (;;) {
      ULONG read = 0;
      const HRESULT result = content->Read(buffer, sizeof buffer, &read);
      body.append(buffer, read);
      if (FAILED(result) || read == 0) break;
    }
  }
  json out = {{"status", status}, {"reason", utf8(reason ? reason : L"")}, {"headers", headers}};
  CoTaskMemFree(reason);
  return out;
}

}  // namespace

Page* Page::of(const WebView* view) {
  auto found = pages_by_view().find(view);
  return found == pages_by_view().end() ? nullptr : found->second;
}

HRESULT Page::open(WebView* view, Controller*, HWND parent) {
  if (HRESULT connected = Link::get().connect(&Page::receive); FAILED(connected)) return connected;
  static int last_id = 0;
  auto* page = new Page(++last_id, view, parent);
  if (!page->window_) {
    const HRESULT failed = HRESULT_FROM_WIN32(GetLastError());
    delete page;
    return failed;
  }
  pages()[page->id_] = page;
  pages_by_view()[view] = page;
  RECT client{};
  GetClientRect(parent, &client);
  page->send({{"op", "open"},
              {"width", client.right - client.left},
              {"height", client.bottom - client.top}});
  return S_OK;
}

Page::Page(int id, WebView* view, HWND parent) : id_(id), view_(view), parent_(parent) {
  static bool registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = this_module();
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    window_class.lpszClassName = view_class;
    return RegisterClassW(&window_class) != 0;
  }();
  (void)registered;
  RECT client{};
  GetClientRect(parent, &client);
  bounds_ = client;
  window_ = CreateWindowExW(0, view_class, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                            client.left, client.top, client.right - client.left,
                            client.bottom - client.top, parent, nullptr, this_module(), this);
}

void Page::send(json body, std::string_view binary) {
  if (closed_) return;
  body["view"] = id_;
  Link::get().send(body, binary);
}

// ---- What the host program asks ---------------------------------------------------------------

void Page::navigate(std::int64_t navigation, const std::wstring& uri) {
  pending_navigations_.emplace_back(navigation, uri);
  send({{"op", "navigate"}, {"navigation", navigation}, {"uri", utf8(uri)}});
}

void Page::execute(const std::wstring& script,
                   Ref<wv::ICoreWebView2ExecuteScriptCompletedHandler> done) {
  const std::int64_t call = ++last_execution_;
  if (done) executions_[call] = std::move(done);
  send({{"op", "execute"}, {"call", call}, {"script", utf8(script)}});
}

void Page::post(const std::wstring& message, bool as_json) {
  send({{"op", "post"}, {"message", utf8(message)}, {"json", as_json}});
}

void Page::add_script(const std::wstring& id, const std::wstring& script) {
  send({{"op", "add-script"}, {"id", utf8(id)}, {"script", utf8(script)}});
}

void Page::remove_script(const std::wstring& id) {
  send({{"op", "remove-script"}, {"id", utf8(id)}});
}

void Page::set_bounds(const RECT& bounds) {
  bounds_ = bounds;
  MoveWindow(window_, bounds.left, bounds.top, bounds.right - bounds.left,
             bounds.bottom - bounds.top, TRUE);
  send({{"op", "bounds"},
        {"width", bounds.right - bounds.left},
        {"height", bounds.bottom - bounds.top}});
}

void Page::set_visible(bool visible) {
  ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
  send({{"op", "visible"}, {"visible", visible}});
}

void Page::set_background(wv::COREWEBVIEW2_COLOR color) {
  background_ = color;
  InvalidateRect(window_, nullptr, FALSE);
  send({{"op", "background"}, {"color", colour_json(color)}});
}

void Page::close() {
  if (closed_) return;
  send({{"op", "close"}});
  closed_ = true;
  pages_by_view().erase(view_.get());
  pages().erase(id_);
  DestroyWindow(window_);
  window_ = nullptr;
  executions_.clear();
  // The page stays allocated: a message of the host's already on its way finds no page by id.
  view_ = Ref<WebView>();
}

// ---- What happens in the host's page ----------------------------------------------------------

void Page::receive(Message& message) {
  const json& body = message.body;
  const std::string op = text(body, "op");
  if (op == "host-gone") {
    Line("live-host-gone");
    for (auto [id, page] : std::map<int, Page*>(pages())) {
      if (page->view_)
        page->view_->play_process_failure(
            wv::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    }
    return;
  }
  auto found = pages().find(static_cast<int>(number(body, "view")));
  if (found == pages().end()) return;
  Page& page = *found->second;
  WebView& view = *page.view_.get();
  if (op == "paused") {
    page.on_paused(body);
  } else if (op == "document") {
    page.on_document(body);
  } else if (op == "same-document") {
    view.source_ = wide(text(body, "uri"));
  } else if (op == "loaded") {
    page.on_loaded(body);
  } else if (op == "frame-loaded") {
    page.on_frame_loaded(body);
  } else if (op == "message") {
    view.play_message(wide(text(body, "source")), wide(text(body, "text")), !flag(body, "string"));
  } else if (op == "executed") {
    auto done = page.executions_.find(number(body, "call"));
    if (done == page.executions_.end()) return;
    auto handler = std::move(done->second);
    page.executions_.erase(done);
    const std::wstring result = wide(text(body, "json"));
    Line("event ScriptExecuted").result("result", S_OK).text("json", result);
    handler->Invoke(S_OK, result.c_str());
  } else if (op == "new-window") {
    page.on_new_window(body);
  } else if (op == "crashed") {
    if (auto kind = process_failure_from_name(text(body, "kind"))) view.play_process_failure(*kind);
  } else if (op == "frame") {
    page.on_frame(body, message.binary);
  } else if (op == "download") {
    page.on_download(body);
  } else if (op == "script-dialog") {
    page.on_script_dialog(body);
  } else if (op == "context-menu") {
    page.on_context_menu(body);
  }
}

void Page::answer_request(std::int64_t ask, std::int64_t navigation, const char* action) {
  send({{"op", "answer"}, {"ask", ask}, {"action", action}, {"navigation", navigation}});
}

void Page::on_paused(const json& body) {
  WebView& view = *view_.get();
  const std::int64_t ask = number(body, "ask");
  const std::wstring uri = wide(text(body, "uri"));
  const auto context = context_from_name(text(body, "context"))
                           .value_or(wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER);
  std::int64_t navigation = 0;

  if (flag(body, "top_navigation")) {
    // The host's own Navigate, when it is this request; the page's own navigation otherwise.
    bool user_initiated = true;
    for (auto it = pending_navigations_.begin(); it != pending_navigations_.end(); ++it) {
      if (it->second == uri) {
        navigation = it->first;
        user_initiated = false;
        pending_navigations_.erase(pending_navigations_.begin(), it + 1);
        break;
      }
    }
    if (navigation == 0) navigation = Engine::get().next_id();
    // "NavigationStarting runs when the WebView main frame is requesting permission to navigate
    // to a different URI": the request waits in the host's page until the handlers have run.
    auto args = make<NavigationStartingArgs>(uri, navigation, user_initiated);
    Line("event NavigationStarting")
        .number("navigation", navigation)
        .text("uri", uri)
        .flag("user_initiated", user_initiated)
        .number("handlers", view.navigation_starting_.size());
    view.navigation_starting_.raise(
        "NavigationStarting", [&](auto* handler) { return handler->Invoke(&view, args.get()); });
    if (args->cancelled()) {
      Line("navigation-cancelled").number("navigation", navigation);
      answer_request(ask, navigation, "fail");
      view.complete_navigation(navigation, false,
                               wv::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
      return;
    }
  }

  if (flag(body, "frame_navigation") && !on_frame_navigation_starting(body, ask, navigation))
    return;

  // The two-argument filter "does not behave as expected for iframes": the form with request
  // source kinds is the one that reaches "different origin iframes". So these cover the
  // top-level document and frames of its own origin only (the host says which a request is).
  if (!flag(body, "covered") || !view.intercepted(uri, context)) {
    answer_request(ask, navigation, "continue");
    return;
  }
  std::vector<Header> headers;
  if (auto given = body.find("headers"); given != body.end() && given->is_array()) {
    for (const auto& pair : *given) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
        headers.push_back({wide(pair[0].get<std::string>()), wide(pair[1].get<std::string>())});
    }
  }
  auto request = make<Request>(Engine::get().next_id(), wide(text(body, "method")), uri, headers);
  auto args = make<WebResourceRequestedArgs>(request, context);
  Line("event WebResourceRequested")
      .number("request", request->id())
      .text("method", request->method())
      .text("uri", uri)
      .word("context", context_name(context))
      .number("handlers", view.web_resource_requested_.size());
  view.web_resource_requested_.raise(
      "WebResourceRequested", [&](auto* handler) { return handler->Invoke(&view, args.get()); });
  auto finish = [this, raw = args.get(), ask, navigation, id = request->id()] {
    if (closed_) return;
    if (!raw->response()) {
      Line("response").number("request", id).word("response", "none");
      answer_request(ask, navigation, "continue");
      return;
    }
    std::string content;
    json response = response_json(raw->response(), content);
    Line("response")
        .number("request", id)
        .number("status", response["status"].get<int>())
        .number("length", static_cast<long long>(content.size()));
    response["op"] = "answer";
    response["ask"] = ask;
    response["action"] = "fulfil";
    response["navigation"] = navigation;
    send(response, content);
  };
  if (args->deferred()) {
    args->when_deferral_completes = finish;
    return;
  }
  finish();
}

void Page::on_document(const json& body) {
  WebView& view = *view_.get();
  const std::int64_t navigation = number(body, "navigation");
  view.source_ = wide(text(body, "uri"));
  view.document_ = navigation;
  Line("document")
      .number("navigation", navigation)
      .text("uri", view.source_)
      .number("scripts", static_cast<long long>(view.scripts_.size()));
  // "TRUE if the loaded content is an error page": Chromium's own, for an address it could not
  // load, which the host reports.
  auto args = make<ContentLoadingArgs>(navigation, body.value("error_page", false));
  Line("event ContentLoading")
      .number("navigation", navigation)
      .number("handlers", view.content_loading_.size());
  view.content_loading_.raise("ContentLoading",
                              [&](auto* handler) { return handler->Invoke(&view, args.get()); });
}

void Page::on_loaded(const json& body) {
  const auto status =
      web_error_from_name(text(body, "status")).value_or(wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  view_->complete_navigation(number(body, "navigation"), flag(body, "success"), status);
}

// ---- Child frames' navigations ------------------------------------------------------------------

bool Page::on_frame_navigation_starting(const json& body, std::int64_t ask,
                                        std::int64_t& navigation) {
  WebView& view = *view_.get();
  const std::wstring uri = wide(text(body, "uri"));
  // "Redirects raise this event as well, and the navigation id is the same as the original one":
  // the host names the navigation a redirect belongs to.
  navigation = number(body, "navigation");
  if (navigation == 0) navigation = Engine::get().next_id();
  // The frame's request waits in the host's page until the handlers have run, as the top-level
  // one does: a cancel here sends nothing.
  auto args = make<NavigationStartingArgs>(uri, navigation, false);
  Line("event FrameNavigationStarting")
      .number("navigation", navigation)
      .text("uri", uri)
      .number("handlers", view.frame_navigation_starting_.size());
  view.frame_navigation_starting_.raise(
      "FrameNavigationStarting", [&](auto* handler) { return handler->Invoke(&view, args.get()); });
  if (!args->cancelled()) return true;
  Line("navigation-cancelled").number("navigation", navigation);
  answer_request(ask, navigation, "fail");
  complete_frame_navigation(navigation, false,
                            wv::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
  return false;
}

void Page::on_frame_loaded(const json& body) {
  const auto status =
      web_error_from_name(text(body, "status")).value_or(wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  complete_frame_navigation(number(body, "navigation"), flag(body, "success"), status);
}

void Page::complete_frame_navigation(std::int64_t navigation, bool success,
                                     wv::COREWEBVIEW2_WEB_ERROR_STATUS status) {
  WebView& view = *view_.get();
  auto args = make<NavigationCompletedArgs>(navigation, success, status);
  Line("event FrameNavigationCompleted")
      .number("navigation", navigation)
      .flag("success", success)
      .word("status", web_error_name(status))
      .number("handlers", view.frame_navigation_completed_.size());
  view.frame_navigation_completed_.raise(
      "FrameNavigationCompleted", [&](auto* handler) { return handler->Invoke(&view, args.get()); });
}

void Page::on_new_window(const json& body) {
  WebView& view = *view_.get();
  const std::wstring uri = wide(text(body, "uri"));
  auto args = make<NewWindowRequestedArgs>(uri);
  Line("event NewWindowRequested")
      .text("uri", uri)
      .number("handlers", view.new_window_requested_.size());
  view.new_window_requested_.raise(
      "NewWindowRequested", [&](auto* handler) { return handler->Invoke(&view, args.get()); });
  Line("new-window-outcome")
      .flag("handled", args->handled())
      .flag("new_window", args->has_new_window());
  // Left alone, the engine opens a browser window of its own for the page.
  send({{"op", "answer"}, {"ask", number(body, "ask")}, {"handled", args->handled() != FALSE}});
}

// ---- Downloads and script dialogs ---------------------------------------------------------------

void Page::on_download(const json& body) {
  WebView& view = *view_.get();
  const std::wstring uri = wide(text(body, "uri"));
  auto args = make<DownloadStartingArgs>(uri);
  Line("event DownloadStarting").text("uri", uri).number("handlers", view.download_starting_.size());
  view.download_starting_.raise(
      "DownloadStarting", [&](auto* handler) { return handler->Invoke(&view, args.get()); });
  Line("download-outcome").flag("cancelled", args->cancelled()).flag("saved", !args->cancelled());
  send({{"op", "answer"}, {"ask", number(body, "ask")}, {"cancel", args->cancelled()}});
}

void Page::on_script_dialog(const json& body) {
  WebView& view = *view_.get();
  const std::int64_t ask = number(body, "ask");
  const auto kind = script_dialog_kind_from_name(text(body, "kind"))
                        .value_or(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT);
  const std::wstring uri = wide(text(body, "uri"));
  // The engine's own dialog cannot be shown by a headless browser: it is recorded and dismissed.
  if (view.settings_->default_script_dialogs) {
    Line("script-dialog-outcome")
        .word("kind", script_dialog_kind_name(kind))
        .flag("engine_dialog", true)
        .text("uri", uri);
    send({{"op", "answer"}, {"ask", ask}, {"accept", false}});
    return;
  }
  auto args = make<ScriptDialogOpeningArgs>(kind, uri, wide(text(body, "message")),
                                            wide(text(body, "default")));
  Line("event ScriptDialogOpening")
      .word("kind", script_dialog_kind_name(kind))
      .text("uri", uri)
      .number("handlers", view.script_dialog_opening_.size());
  args->when_settled = [this, raw = args.get(), ask] {
    send({{"op", "answer"},
          {"ask", ask},
          {"accept", raw->accepted()},
          {"text", utf8(raw->result_text())}});
  };
  view.script_dialog_opening_.raise(
      "ScriptDialogOpening", [&](auto* handler) { return handler->Invoke(&view, args.get()); });
  if (!args->deferred()) args->settle();
}

// The engine's menu for what was under the pointer, the items named as a scenario names them;
// the record says what would be shown.
void Page::on_context_menu(const json& body) {
  std::vector<Ref<ContextMenuItem>> items;
  if (auto given = body.find("items"); given != body.end() && given->is_array()) {
    for (const auto& word : *given) {
      if (!word.is_string()) continue;
      if (auto item = menu_item_from_text(word.get<std::string>()))
        items.push_back(make<ContextMenuItem>(wide(item->first), item->second));
    }
  }
  view_->play_context_menu(std::move(items));
}

// ---- The page's window --------------------------------------------------------------------------

void Page::on_frame(const json& body, std::string& pixels) {
  const int width = static_cast<int>(number(body, "width"));
  const int height = static_cast<int>(number(body, "height"));
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height * 4)
    return;
  frame_width_ = width;
  frame_height_ = height;
  frame_.swap(pixels);
  InvalidateRect(window_, nullptr, FALSE);
}

void Page::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  RECT client{};
  GetClientRect(window_, &client);
  // Before the page's first picture, and wherever it does not reach: the default background.
  HBRUSH brush = CreateSolidBrush(RGB(background_.R, background_.G, background_.B));
  if (frame_width_ > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = frame_width_;
    info.bmiHeader.biHeight = -frame_height_;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, frame_width_, frame_height_, 0, 0, 0, frame_height_, frame_.data(),
                      &info, DIB_RGB_COLORS);
    RECT right{frame_width_, 0, client.right, client.bottom};
    RECT below{0, frame_height_, frame_width_, client.bottom};
    if (right.left < right.right) FillRect(dc, &right, brush);
    if (below.top < below.bottom) FillRect(dc, &below, brush);
  } else {
    FillRect(dc, &client, brush);
  }
  DeleteObject(brush);
  EndPaint(window_, &ps);
}

void Page::mouse(const char* type, LPARAM lparam, const char* button) {
  last_point_ = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  send({{"op", "mouse"},
        {"type", type},
        {"x", last_point_.x},
        {"y", last_point_.y},
        {"button", button},
        {"buttons", buttons_},
        {"clicks", clicks_},
        {"modifiers", modifiers()}});
}

void Page::key(const char* type, WPARAM wparam, LPARAM lparam) {
  json body = {{"op", "key"},
               {"type", type},
               {"code", static_cast<int>(wparam)},
               {"scan", static_cast<int>((lparam >> 16) & 0xff)},
               {"modifiers", modifiers()}};
  if (std::string_view(type) == "char") {
    const wchar_t unit = static_cast<wchar_t>(wparam);
    body["text"] = utf8(std::wstring_view(&unit, 1));
  }
  send(body);
}

LRESULT CALLBACK Page::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto* page = reinterpret_cast<Page*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!page || page->window_ != window) return DefWindowProcW(window, message, wparam, lparam);
  return page->handle(message, wparam, lparam);
}

LRESULT Page::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  static constexpr struct {
    UINT down, up;
    int bit;
    const char* name;
  } kButtons[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, 1, "left"},
                  {WM_RBUTTONDOWN, WM_RBUTTONUP, 2, "right"},
                  {WM_MBUTTONDOWN, WM_MBUTTONUP, 4, "middle"}};
  for (const auto& b : kButtons) {
    if (message == b.down) {
      const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      const DWORD now = GetMessageTime();
      const bool again = clicks_ > 0 && now - last_press_time_ <= GetDoubleClickTime() &&
                         std::abs(at.x - last_press_.x) <= 4 && std::abs(at.y - last_press_.y) <= 4;
      clicks_ = again ? clicks_ + 1 : 1;
      last_press_time_ = now;
      last_press_ = at;
      buttons_ |= b.bit;
      // As the engine's window does: the press is ours until the button goes up.
      SetCapture(window_);
      SetFocus(window_);
      mouse("mousePressed", lparam, b.name);
      return 0;
    }
    if (message == b.up) {
      buttons_ &= ~b.bit;
      mouse("mouseReleased", lparam, b.name);
      if (buttons_ == 0 && GetCapture() == window_) ReleaseCapture();
      return 0;
    }
  }
  switch (message) {
    case WM_PAINT:
      paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE:
      mouse("mouseMoved", lparam, buttons_ & 1 ? "left" : buttons_ & 2 ? "right" : "none");
      return 0;
    case WM_MOUSEWHEEL: {
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(window_, &at);
      send({{"op", "mouse"},
            {"type", "mouseWheel"},
            {"x", at.x},
            {"y", at.y},
            {"button", "none"},
            {"buttons", buttons_},
            {"clicks", 0},
            {"deltaY", -GET_WHEEL_DELTA_WPARAM(wparam)},
            {"modifiers", modifiers()}});
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Someone else took the press (the window being moved by its strip): for the page the
      // buttons are up now, where the pointer was last.
      if (buttons_ != 0 && reinterpret_cast<HWND>(lparam) != window_) {
        for (const auto& b : kButtons) {
          if (buttons_ & b.bit) {
            buttons_ &= ~b.bit;
            mouse("mouseReleased", MAKELPARAM(last_point_.x, last_point_.y), b.name);
          }
        }
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      key("rawKeyDown", wparam, lparam);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      key("keyUp", wparam, lparam);
      return 0;
    case WM_CHAR:
      key("char", wparam, lparam);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

}  // namespace standin::live
