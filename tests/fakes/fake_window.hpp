/*
 * FakeWindow owns exactly one FakeWebView, and that view refers back to it, so a test can go from
 * an invocation's web view to its window the same way the command handler does. Every request that
 * would change the window is appended by name to requests, in call order. The view's
 * toggle_devtools request lands in that same list. Queries return the public *_value fields.
 * AnswerLog gathers every answer that reaches the Responders it made.
 */
#pragma once

// A window shell that records what was asked of it, and a responder that records its answers,
// for testing command handling without a desktop.

#include <optional>
#include <string>
#include <vector>

#include "platform/invocation.hpp"
#include "platform/window.hpp"

namespace fakes {

// Declared ahead because FakeWebView holds a reference to it; the bodies that need the complete
// type come after FakeWindow.
class FakeWindow;

class FakeWebView final : public platform::WebView {
 public:
  // window_ is a reference, so the window must outlive the view; this holds because each
  // FakeWindow owns its view as a member.
  FakeWebView(FakeWindow& window, std::string label) : window_(window), label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  platform::Window& window() override;
  platform::Result<> evaluate_script(std::string script) override {
    evaluated.push_back(std::move(script));
    return {};
  }
  std::string url() const override { return "app://localhost/index.html"; }
  // Returns bounds_value, which a test may change before asking.
  platform::Result<platform::WebViewBounds> bounds() const override { return bounds_value; }
  platform::Result<> toggle_devtools() override;

  // Every script given to evaluate_script, in call order; evaluation always succeeds.
  std::vector<std::string> evaluated;
  platform::WebViewBounds bounds_value{{0, 0}, {800, 600}};

 private:
  FakeWindow& window_;
  std::string label_;
};

class FakeWindow final : public platform::Window, public platform::WindowQueries {
 public:
  // The view's label falls back to the window's label: FakeWindow("main") has a view labelled
  // "main", and FakeWindow("main", "other") has a view that setup skips.
  explicit FakeWindow(std::string label, std::string view_label = "")
      : label_(label), view_(*this, view_label.empty() ? label : view_label) {}
  const std::string& label() const override { return label_; }
  // A span of length one over view_pointer_, because a span needs addressable storage that holds
  // the pointer.
  std::span<platform::WebView* const> web_views() const override { return {&view_pointer_, 1}; }

  platform::Result<> request_close() override { return record("request_close"); }
  platform::Result<> set_minimized(bool minimized) override {
    return record(minimized ? "set_minimized(true)" : "set_minimized(false)");
  }
  platform::Result<> set_visible(bool visible) override {
    return record(visible ? "set_visible(true)" : "set_visible(false)");
  }
  platform::Result<> begin_move_drag() override { return record("begin_move_drag"); }
  platform::Result<> toggle_maximize() override { return record("toggle_maximize"); }

  // The read-only queries answer whatever the test put here.
  platform::Result<platform::WindowGeometry> geometry() const override { return geometry_value; }
  platform::WindowFlags flags() const override { return flags_value; }
  std::string title() const override { return title_value; }
  platform::Theme theme() const override { return theme_value; }
  platform::Result<platform::Monitors> monitors() const override { return monitors_value; }
  platform::Result<platform::PhysicalPosition> cursor_position() const override {
    return cursor_value;
  }
  std::vector<platform::Window*> application_windows() override {
    // With siblings empty, this returns {this}; otherwise it returns siblings exactly as the test
    // set them, whether or not this window is among them.
    return siblings.empty() ? std::vector<platform::Window*>{this} : siblings;
  }
  const platform::WindowQueries* queries() const override {
    // Returns nullptr when answers_queries is false, the way a backend without the read-only
    // queries would.
    return answers_queries ? this : nullptr;
  }

  FakeWebView& view() { return view_; }
  std::vector<std::string> requests;
  bool fail_requests = false;  // the window shell reports an error for every request
  platform::WindowGeometry geometry_value;
  platform::WindowFlags flags_value;
  std::string title_value = "fake";
  platform::Theme theme_value = platform::Theme::light;
  platform::Monitors monitors_value;
  platform::PhysicalPosition cursor_value;
  std::vector<platform::Window*> siblings;  // empty: this window alone
  bool answers_queries = true;              // false: a backend without the read-only queries

 private:
  // The request is recorded before the failure check, so a test sees each attempt even when
  // fail_requests makes it fail.
  platform::Result<> record(std::string request) {
    requests.push_back(std::move(request));
    if (fail_requests) return platform::fail("window shell refused");
    return {};
  }
  std::string label_;
  FakeWebView view_;
  // Declared after view_, so it is initialised with the address of a view that is already
  // constructed.
  platform::WebView* view_pointer_ = &view_;
};

// Defined after FakeWindow, because binding a FakeWindow to platform::Window& needs the complete
// type.
inline platform::Window& FakeWebView::window() { return window_; }
// Pushes directly instead of going through record, so fail_requests never makes this request fail.
inline platform::Result<> FakeWebView::toggle_devtools() {
  window_.requests.push_back("toggle_devtools");
  return {};
}

// Collects every answer given through responders it made.
struct AnswerLog {
  std::vector<platform::Answer> answers;
  // The callback captures this, so the AnswerLog must outlive every Responder it hands out.
  platform::Responder responder() {
    return platform::Responder(
        [this](platform::Answer answer) { answers.push_back(std::move(answer)); });
  }
};

}  // namespace fakes
