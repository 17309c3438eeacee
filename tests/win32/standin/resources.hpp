#pragma once

// Web resource requests and responses, deferrals, and the arguments of the events the stand-in
// raises.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "com.hpp"

namespace standin {

// One header as written. Names keep their spelling, and lookups elsewhere ignore case.
struct Header {
  std::wstring name;
  std::wstring value;
};

// Splits "Name: value" lines separated by CRLF (or LF).
std::vector<Header> parse_headers(std::wstring_view text);
// Writes "Name: value" lines joined by CRLF, with no CRLF after the last one.
std::wstring join_headers(const std::vector<Header>& headers);

class RequestHeaders final : public Object<wv::ICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(std::vector<Header> headers) : headers_(std::move(headers)) {}
  const char* object_name() const override { return "ICoreWebView2HttpRequestHeaders"; }

  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE
  GetHeaders(LPCWSTR name, wv::ICoreWebView2HttpHeadersCollectionIterator** iterator) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE
  GetIterator(wv::ICoreWebView2HttpHeadersCollectionIterator** iterator) override;

 private:
  std::vector<Header> headers_;
};

// Headers of a response the host builds. AppendHeader always adds, so the same name can appear
// more than once.
class ResponseHeaders final : public Object<wv::ICoreWebView2HttpResponseHeaders> {
 public:
  explicit ResponseHeaders(std::vector<Header> headers) : headers_(std::move(headers)) {}
  const char* object_name() const override { return "ICoreWebView2HttpResponseHeaders"; }
  // Read by Response::record to write the headers in their stored order.
  const std::vector<Header>& all() const { return headers_; }

  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE
  GetHeaders(LPCWSTR name, wv::ICoreWebView2HttpHeadersCollectionIterator** iterator) override;
  HRESULT STDMETHODCALLTYPE
  GetIterator(wv::ICoreWebView2HttpHeadersCollectionIterator** iterator) override;

 private:
  std::vector<Header> headers_;
};

// A request with a method, a URI and headers. The host may change the method and URI, while the
// body is always reported empty and cannot be set.
class Request final : public Object<wv::ICoreWebView2WebResourceRequest> {
 public:
  Request(std::int64_t id, std::wstring method, std::wstring uri, std::vector<Header> headers);
  const char* object_name() const override { return "ICoreWebView2WebResourceRequest"; }
  // This id ties call lines and response lines in the record to this request.
  std::int64_t id() const { return id_; }
  const std::wstring& uri() const { return uri_; }
  const std::wstring& method() const { return method_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(wv::ICoreWebView2HttpRequestHeaders** headers) override;

 private:
  std::int64_t id_;
  std::wstring method_;
  std::wstring uri_;
  Ref<RequestHeaders> headers_;
};

// A response the host fills in and puts on a web resource request. record reads its status,
// reason, headers and content.
class Response final : public Object<wv::ICoreWebView2WebResourceResponse> {
 public:
  Response(std::int64_t id, IStream* content, int status, std::wstring reason,
           std::vector<Header> headers);
  const char* object_name() const override { return "ICoreWebView2WebResourceResponse"; }

  // Records what the engine would send to the page, reading the content stream the way a
  // consumer does: from where it stands to its end.
  void record(std::int64_t request);

  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(wv::ICoreWebView2HttpResponseHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

 private:
  std::int64_t id_;
  // May be null, in which case record writes an empty body.
  Ref<IStream> content_;
  int status_;
  std::wstring reason_;
  Ref<ResponseHeaders> headers_;
};

// Completing it runs `done` once, later, from the message loop.
class Deferral final : public Object<wv::ICoreWebView2Deferral> {
 public:
  // event_ names the event in call and fault lines. done_ is emptied by the first Complete.
  explicit Deferral(std::string event, std::function<void()> done)
      : event_(std::move(event)), done_(std::move(done)) {}
  const char* object_name() const override { return "ICoreWebView2Deferral"; }
  HRESULT STDMETHODCALLTYPE Complete() override;

 private:
  std::string event_;
  std::function<void()> done_;
};

// Arguments of a web resource request; the host may set a response and may take a deferral.
class WebResourceRequestedArgs final
    : public Object<wv::ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  WebResourceRequestedArgs(Ref<Request> request, wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : request_(std::move(request)), context_(context) {}
  const char* object_name() const override { return "ICoreWebView2WebResourceRequestedEventArgs"; }

  // Null until the host puts a response, and null again if it later puts null.
  Response* response() const { return response_.get(); }
  // Set while the host holds a deferral; the response is read when it completes.
  std::function<void()> when_deferral_completes;
  // True once the host has called GetDeferral.
  bool deferred() const { return deferred_; }

  HRESULT STDMETHODCALLTYPE get_Request(wv::ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(wv::ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(wv::ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(wv::ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

 private:
  // Shared with the host through get_Request, so changes the host makes to the URI, method or
  // headers show here.
  Ref<Request> request_;
  wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  Ref<Response> response_;
  bool deferred_ = false;
};

// A message from the page, kept either as a plain string or as JSON text.
class WebMessageReceivedArgs final : public Object<wv::ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageReceivedArgs(std::wstring source, std::wstring message, bool as_json)
      : source_(std::move(source)), message_(std::move(message)), as_json_(as_json) {}
  const char* object_name() const override { return "ICoreWebView2WebMessageReceivedEventArgs"; }

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override;
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override;

 private:
  std::wstring source_;
  std::wstring message_;  // the string posted, or the JSON of what was posted
  // True when message_ holds JSON, which makes TryGetWebMessageAsString refuse.
  bool as_json_;
};

// Arguments of a navigation start; the cancel flag is the only thing the host can write.
class NavigationStartingArgs final : public Object<wv::ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::wstring uri, std::int64_t navigation, bool user_initiated)
      : uri_(std::move(uri)), navigation_(navigation), user_initiated_(user_initiated) {}
  const char* object_name() const override { return "ICoreWebView2NavigationStartingEventArgs"; }
  // Reflects the host's last put_Cancel, and is FALSE if it never called it.
  bool cancelled() const { return cancel_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override;
  HRESULT STDMETHODCALLTYPE
  get_RequestHeaders(wv::ICoreWebView2HttpRequestHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  std::wstring uri_;
  std::int64_t navigation_;
  bool user_initiated_;
  BOOL cancel_ = FALSE;
};

// Arguments of content loading for one navigation id.
class ContentLoadingArgs final : public Object<wv::ICoreWebView2ContentLoadingEventArgs> {
 public:
  ContentLoadingArgs(std::int64_t navigation, bool error_page)
      : navigation_(navigation), error_page_(error_page) {}
  const char* object_name() const override { return "ICoreWebView2ContentLoadingEventArgs"; }

  // The engine's own error page, shown for a navigation that failed.
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  std::int64_t navigation_;
  bool error_page_;
};

// The outcome of one navigation: a success flag and an error status.
class NavigationCompletedArgs final : public Object<wv::ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(std::int64_t navigation, bool success,
                          wv::COREWEBVIEW2_WEB_ERROR_STATUS status)
      : navigation_(navigation), success_(success), status_(status) {}
  const char* object_name() const override { return "ICoreWebView2NavigationCompletedEventArgs"; }

  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override;
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(wv::COREWEBVIEW2_WEB_ERROR_STATUS* status) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  std::int64_t navigation_;
  bool success_;
  wv::COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

// Arguments of a new window request; the host may hand over a webview and mark the request
// handled.
class NewWindowRequestedArgs final : public Object<wv::ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowRequestedArgs(std::wstring uri) : uri_(std::move(uri)) {}
  const char* object_name() const override { return "ICoreWebView2NewWindowRequestedEventArgs"; }
  bool handled() const { return handled_; }
  // True when the host last put a non-null webview.
  bool has_new_window() const { return static_cast<bool>(new_window_); }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE put_NewWindow(wv::ICoreWebView2* webview) override;
  HRESULT STDMETHODCALLTYPE get_NewWindow(wv::ICoreWebView2** webview) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(wv::ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(wv::ICoreWebView2WindowFeatures** features) override;

 private:
  std::wstring uri_;
  // The webview the host last put, or empty.
  Ref<wv::ICoreWebView2> new_window_;
  BOOL handled_ = FALSE;
};

// A script dialog the page opens. What the page gets is read once: when the handlers have
// returned, or when the deferral a handler took completes.
class ScriptDialogOpeningArgs final : public Object<wv::ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  // result_text_ starts empty, not as the default text, until put_ResultText sets it.
  ScriptDialogOpeningArgs(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring uri,
                          std::wstring message, std::wstring default_text)
      : kind_(kind),
        uri_(std::move(uri)),
        message_(std::move(message)),
        default_text_(std::move(default_text)) {}
  const char* object_name() const override { return "ICoreWebView2ScriptDialogOpeningEventArgs"; }

  // True once a handler took a deferral; completing that deferral calls settle.
  bool deferred() const { return deferred_; }
  // Records what the page gets; a change after that is a fault.
  void settle();
  // Whether the host called Accept before the dialog settled.
  bool accepted() const { return accepted_; }
  const std::wstring& result_text() const { return result_text_; }
  // Run once the page has its answer (live mode hands it on).
  std::function<void()> when_settled;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_Kind(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override;
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override;
  HRESULT STDMETHODCALLTYPE Accept() override;
  HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override;
  HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override;
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(wv::ICoreWebView2Deferral** deferral) override;

 private:
  // Records a fault and returns true when a change arrives after settle.
  bool late(const char* method);

  wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  std::wstring uri_;
  std::wstring message_;
  std::wstring default_text_;
  std::wstring result_text_;
  bool accepted_ = false;
  bool deferred_ = false;
  // Set by settle. After that, Accept and put_ResultText record a fault and change nothing.
  bool settled_ = false;
};

// Arguments of a download start; the host can only cancel, and asking for the operation is
// unsupported.
class DownloadStartingArgs final : public Object<wv::ICoreWebView2DownloadStartingEventArgs> {
 public:
  explicit DownloadStartingArgs(std::wstring uri) : uri_(std::move(uri)) {}
  const char* object_name() const override { return "ICoreWebView2DownloadStartingEventArgs"; }
  bool cancelled() const { return cancel_; }

  HRESULT STDMETHODCALLTYPE
  get_DownloadOperation(wv::ICoreWebView2DownloadOperation** operation) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;

 private:
  std::wstring uri_;
  BOOL cancel_ = FALSE;
};

// One context menu entry made from a name and a kind. Its label equals its name, and its command
// id is derived from the name.
class ContextMenuItem final : public Object<wv::ICoreWebView2ContextMenuItem> {
 public:
  ContextMenuItem(std::wstring name, wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind)
      : name_(std::move(name)), kind_(kind) {}
  const char* object_name() const override { return "ICoreWebView2ContextMenuItem"; }
  // The item as a scenario writes it.
  std::string text() const;

  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* label) override;
  HRESULT STDMETHODCALLTYPE get_CommandId(INT32* id) override;
  HRESULT STDMETHODCALLTYPE get_ShortcutKeyDescription(LPWSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_Icon(IStream** icon) override;
  HRESULT STDMETHODCALLTYPE get_Kind(wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) override;

 private:
  // Serves as both the name and the label, except that a separator reports "separator" as its
  // name.
  std::wstring name_;
  wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
};

// The menu's items in order; the host may read and remove them but not add any.
class ContextMenuItemCollection final : public Object<wv::ICoreWebView2ContextMenuItemCollection> {
 public:
  explicit ContextMenuItemCollection(std::vector<Ref<ContextMenuItem>> items)
      : items_(std::move(items)) {}
  const char* object_name() const override { return "ICoreWebView2ContextMenuItemCollection"; }
  // The items, comma-separated, as a scenario writes them.
  std::string text() const;
  // True when the menu has no items, including after the host has removed them all.
  bool empty() const { return items_.empty(); }

  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override;
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            wv::ICoreWebView2ContextMenuItem** item) override;
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override;

 private:
  std::vector<Ref<ContextMenuItem>> items_;
};

// Arguments of a context menu request; the host may remove items, pick a command and mark the
// request handled.
class ContextMenuRequestedArgs final
    : public Object<wv::ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  explicit ContextMenuRequestedArgs(Ref<ContextMenuItemCollection> items)
      : items_(std::move(items)) {}
  const char* object_name() const override { return "ICoreWebView2ContextMenuRequestedEventArgs"; }
  bool handled() const { return handled_; }
  // This is the same collection get_MenuItems hands out, so it reflects every removal the host
  // made.
  const ContextMenuItemCollection& items() const { return *items_.get(); }

  HRESULT STDMETHODCALLTYPE
  get_MenuItems(wv::ICoreWebView2ContextMenuItemCollection** items) override;
  HRESULT STDMETHODCALLTYPE
  get_ContextMenuTarget(wv::ICoreWebView2ContextMenuTarget** target) override;
  HRESULT STDMETHODCALLTYPE get_Location(POINT* location) override;
  HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32 id) override;
  HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32* id) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;

 private:
  Ref<ContextMenuItemCollection> items_;
  // -1 until the host picks a command; put_SelectedCommandId stores whatever value it is given.
  INT32 selected_command_ = -1;
  BOOL handled_ = FALSE;
};

// Arguments of a process failure, carrying only its kind.
class ProcessFailedArgs final : public Object<wv::ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(wv::COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  const char* object_name() const override { return "ICoreWebView2ProcessFailedEventArgs"; }
  HRESULT STDMETHODCALLTYPE
  get_ProcessFailedKind(wv::COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override;

 private:
  wv::COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

}  // namespace standin
