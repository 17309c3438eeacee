#include "resources.hpp"

#include <functional>

#include "engine.hpp"
#include "objects.hpp"

namespace standin {

namespace {

// Header names match regardless of case, so "Content-Type" finds "content-type".
bool same_name(const std::wstring& a, LPCWSTR b) { return _wcsicmp(a.c_str(), b) == 0; }

// Returns the first match. The pointer stays good only until the vector changes.
const Header* find(const std::vector<Header>& headers, LPCWSTR name) {
  for (const auto& header : headers) {
    if (same_name(header.name, name)) return &header;
  }
  return nullptr;
}

// This is what GetHeader returns for a name that is not present.
constexpr HRESULT not_found = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

}  // namespace

std::vector<Header> parse_headers(std::wstring_view text) {
  std::vector<Header> headers;
  // Each pass cuts one line off the front; a last line with no LF still counts as a line.
  while (!text.empty()) {
    std::size_t end = text.find(L'\n');
    std::wstring_view line = text.substr(0, end);
    text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 1);
    // Dropping a trailing CR lets CRLF and bare-LF input parse alike. Blank lines are then
    // skipped.
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Splits at the first colon, so "Host: a:80" gives the name "Host" and the value "a:80".
    std::size_t colon = line.find(L':');
    if (colon == std::wstring_view::npos) {
      // A line without a colon is recorded as a fault and dropped, and parsing goes on with the
      // next line.
      fault("a header line without a colon: " + utf8(line));
      continue;
    }
    // Only leading spaces are removed from the value; the name and any trailing spaces are kept as
    // written.
    std::wstring_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
    headers.push_back({std::wstring(line.substr(0, colon)), std::wstring(value)});
  }
  return headers;
}

// The reverse of parse_headers: {A,1},{B,2} gives "A: 1\r\nB: 2". There is no CRLF after the last
// header, and an empty vector gives an empty string.
std::wstring join_headers(const std::vector<Header>& headers) {
  std::wstring text;
  for (const auto& header : headers) {
    if (!text.empty()) text += L"\r\n";
    text += header.name + L": " + header.value;
  }
  return text;
}

// ---- Headers -----------------------------------------------------------------------------------

HRESULT RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  if (!name || !value) return E_POINTER;
  // When a name appears more than once, only its first value is returned.
  const Header* header = find(headers_, name);
  return header ? copy_out(header->value, value) : not_found;
}

HRESULT RequestHeaders::GetHeaders(LPCWSTR, wv::ICoreWebView2HttpHeadersCollectionIterator**) {
  return unsupported("ICoreWebView2HttpRequestHeaders::GetHeaders");
}

HRESULT RequestHeaders::Contains(LPCWSTR name, BOOL* contains) {
  if (!name || !contains) return E_POINTER;
  *contains = find(headers_, name) != nullptr;
  return S_OK;
}

HRESULT RequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  if (!name || !value) return E_POINTER;
  // The call is recorded before the change. The first case-insensitive match keeps its spelling
  // and takes the new value; a name not present is appended at the end.
  Line("call ICoreWebView2HttpRequestHeaders::SetHeader").text("name", name).text("value", value);
  for (auto& header : headers_) {
    if (same_name(header.name, name)) {
      header.value = value;
      return S_OK;
    }
  }
  headers_.push_back({name, value});
  return S_OK;
}

HRESULT RequestHeaders::RemoveHeader(LPCWSTR name) {
  if (!name) return E_POINTER;
  Line("call ICoreWebView2HttpRequestHeaders::RemoveHeader").text("name", name);
  // Removes every header with that name. Removing a name that is absent still returns S_OK.
  std::erase_if(headers_, [&](const Header& header) { return same_name(header.name, name); });
  return S_OK;
}

HRESULT RequestHeaders::GetIterator(wv::ICoreWebView2HttpHeadersCollectionIterator**) {
  return unsupported("ICoreWebView2HttpRequestHeaders::GetIterator");
}

HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
  if (!name || !value) return E_POINTER;
  Line("call ICoreWebView2HttpResponseHeaders::AppendHeader")
      .text("name", name)
      .text("value", value);
  // Appends even when the name is already present, so duplicates can appear; GetHeader and
  // Contains then see the first one.
  headers_.push_back({name, value});
  return S_OK;
}

HRESULT ResponseHeaders::Contains(LPCWSTR name, BOOL* contains) {
  if (!name || !contains) return E_POINTER;
  *contains = find(headers_, name) != nullptr;
  return S_OK;
}

HRESULT ResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  if (!name || !value) return E_POINTER;
  const Header* header = find(headers_, name);
  return header ? copy_out(header->value, value) : not_found;
}

HRESULT ResponseHeaders::GetHeaders(LPCWSTR, wv::ICoreWebView2HttpHeadersCollectionIterator**) {
  return unsupported("ICoreWebView2HttpResponseHeaders::GetHeaders");
}

HRESULT ResponseHeaders::GetIterator(wv::ICoreWebView2HttpHeadersCollectionIterator**) {
  return unsupported("ICoreWebView2HttpResponseHeaders::GetIterator");
}

// ---- Request and response ------------------------------------------------------------------

Request::Request(std::int64_t id, std::wstring method, std::wstring uri,
                 std::vector<Header> headers)
    : id_(id),
      method_(std::move(method)),
      uri_(std::move(uri)),
      headers_(make<RequestHeaders>(std::move(headers))) {}

// copy_out itself returns E_POINTER when the host passes a null out pointer.
HRESULT Request::get_Uri(LPWSTR* uri) { return copy_out(uri_, uri); }

HRESULT Request::put_Uri(LPCWSTR uri) {
  if (!uri) return E_POINTER;
  Line("call ICoreWebView2WebResourceRequest::put_Uri").number("request", id_).text("uri", uri);
  uri_ = uri;
  return S_OK;
}

HRESULT Request::get_Method(LPWSTR* method) { return copy_out(method_, method); }

HRESULT Request::put_Method(LPCWSTR method) {
  if (!method) return E_POINTER;
  Line("call ICoreWebView2WebResourceRequest::put_Method")
      .number("request", id_)
      .text("method", method);
  method_ = method;
  return S_OK;
}

HRESULT Request::get_Content(IStream** content) {
  if (!content) return E_POINTER;
  *content = nullptr;  // requests the stand-in makes carry no body
  return S_OK;
}

HRESULT Request::put_Content(IStream*) {
  return unsupported("ICoreWebView2WebResourceRequest::put_Content");
}

// Hands out the headers object this request holds, so SetHeader and RemoveHeader called through it
// change this request's headers.
HRESULT Request::get_Headers(wv::ICoreWebView2HttpRequestHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = Ref<wv::ICoreWebView2HttpRequestHeaders>(headers_.get()).detach();
  return S_OK;
}

Response::Response(std::int64_t id, IStream* content, int status, std::wstring reason,
                   std::vector<Header> headers)
    : id_(id),
      content_(content),
      status_(status),
      reason_(std::move(reason)),
      headers_(make<ResponseHeaders>(std::move(headers))) {}

void Response::record(std::int64_t request) {
  // Reading leaves the stream at its end. A second record on the same stream therefore faults on
  // the position and reads nothing.
  std::vector<std::uint8_t> body;
  if (content_) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    // A zero seek from the current position only reports where the stream stands. A nonzero
    // position is recorded as a fault, but reading still starts from there.
    if (SUCCEEDED(content_->Seek(zero, STREAM_SEEK_CUR, &position)) && position.QuadPart != 0) {
      fault("the content stream of response " + std::to_string(id_) + " stands at " +
            std::to_string(position.QuadPart) + ", not at its start");
    }
    // Reads 16 KiB at a time. A short read with a success code does not end the loop; only a zero
    // count or a failure does.
    std::uint8_t buffer[16384];
    for (;;) {
      ULONG read = 0;
      HRESULT result = content_->Read(buffer, sizeof buffer, &read);
      // Bytes returned by a failed read are kept before the loop stops, so the body holds
      // everything that was read.
      body.insert(body.end(), buffer, buffer + read);
      if (FAILED(result)) fault("reading the content stream failed with " + hresult_text(result));
      if (FAILED(result) || read == 0) break;
    }
  }
  // For example, status 200, reason "OK" and the two body bytes 0x4f 0x4b give status=200
  // reason="OK" … length=2 body=4f4b.
  Line("response")
      .number("request", request)
      .number("response", id_)
      .number("status", status_)
      .text("reason", reason_)
      .text("headers", join_headers(headers_->all()))
      .number("length", static_cast<long long>(body.size()))
      .word("body", hex(body));
}

HRESULT Response::get_Content(IStream** content) {
  if (!content) return E_POINTER;
  *content = Ref<IStream>(content_.get()).detach();
  return S_OK;
}

// A null stream is accepted and clears the content; record then writes length=0 and an empty body.
HRESULT Response::put_Content(IStream* content) {
  Line("call ICoreWebView2WebResourceResponse::put_Content").number("response", id_);
  content_ = Ref<IStream>(content);
  return S_OK;
}

HRESULT Response::get_Headers(wv::ICoreWebView2HttpResponseHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = Ref<wv::ICoreWebView2HttpResponseHeaders>(headers_.get()).detach();
  return S_OK;
}

HRESULT Response::get_StatusCode(int* status) {
  if (!status) return E_POINTER;
  *status = status_;
  return S_OK;
}

HRESULT Response::put_StatusCode(int status) {
  Line("call ICoreWebView2WebResourceResponse::put_StatusCode")
      .number("response", id_)
      .number("status", status);
  status_ = status;
  return S_OK;
}

HRESULT Response::get_ReasonPhrase(LPWSTR* reason) { return copy_out(reason_, reason); }

HRESULT Response::put_ReasonPhrase(LPCWSTR reason) {
  if (!reason) return E_POINTER;
  Line("call ICoreWebView2WebResourceResponse::put_ReasonPhrase")
      .number("response", id_)
      .text("reason", reason);
  reason_ = reason;
  return S_OK;
}

// Every call is recorded. The first call moves the callback out and leaves done_ empty, so a
// second call finds nothing and only records a fault.
HRESULT Deferral::Complete() {
  Line("call ICoreWebView2Deferral::Complete").word("event", event_);
  if (!done_) {
    fault("a deferral of " + event_ + " was completed twice");
    return S_OK;
  }
  // The callback is posted to the engine instead of running here, so it runs later from the
  // message loop rather than inside the host's call.
  Engine::get().post(std::exchange(done_, nullptr));
  return S_OK;
}

// ---- Event arguments -----------------------------------------------------------------------

HRESULT WebResourceRequestedArgs::get_Request(wv::ICoreWebView2WebResourceRequest** request) {
  if (!request) return E_POINTER;
  *request = Ref<wv::ICoreWebView2WebResourceRequest>(request_.get()).detach();
  return S_OK;
}

HRESULT WebResourceRequestedArgs::get_Response(wv::ICoreWebView2WebResourceResponse** response) {
  if (!response) return E_POINTER;
  *response = Ref<wv::ICoreWebView2WebResourceResponse>(response_.get()).detach();
  return S_OK;
}

HRESULT WebResourceRequestedArgs::put_Response(wv::ICoreWebView2WebResourceResponse* response) {
  // A named Line is written only when the method returns, so a fault recorded below appears in the
  // record before this call line.
  Line line("call ICoreWebView2WebResourceRequestedEventArgs::put_Response");
  line.number("request", request_->id());
  if (!response) {
    // A null response clears any response set earlier.
    response_ = Ref<Response>();
    return S_OK;
  }
  auto* ours = dynamic_cast<Response*>(response);
  if (!ours) {
    fault("put_Response with a response that CreateWebResourceResponse did not make");
    return E_INVALIDARG;
  }
  response_ = Ref<Response>(ours);
  return S_OK;
}

HRESULT WebResourceRequestedArgs::GetDeferral(wv::ICoreWebView2Deferral** deferral) {
  if (!deferral) return E_POINTER;
  Line("call ICoreWebView2WebResourceRequestedEventArgs::GetDeferral")
      .number("request", request_->id());
  // deferred() reports this flag from now on. Each call makes a new Deferral.
  deferred_ = true;
  // The callback captures a Ref to these arguments. when_deferral_completes is read when the
  // deferral completes, not now, and is skipped if it is empty then.
  Ref<WebResourceRequestedArgs> self(this);
  *deferral = make<Deferral>("WebResourceRequested", [self] {
                if (self->when_deferral_completes) self->when_deferral_completes();
              }).detach();
  return S_OK;
}

HRESULT WebResourceRequestedArgs::get_ResourceContext(
    wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  if (!context) return E_POINTER;
  *context = context_;
  return S_OK;
}

HRESULT WebMessageReceivedArgs::get_Source(LPWSTR* source) { return copy_out(source_, source); }

HRESULT WebMessageReceivedArgs::get_WebMessageAsJson(LPWSTR* json) {
  // A message posted as JSON is returned as it stands. A plain string is returned as a JSON string
  // literal, so hi comes back as "hi" with the quotes.
  return copy_out(as_json_ ? message_ : wide(quoted(utf8(message_))), json);
}

HRESULT WebMessageReceivedArgs::TryGetWebMessageAsString(LPWSTR* message) {
  if (!message) return E_POINTER;
  // Only a string message has a string form; for a JSON message the out pointer is nulled and
  // E_INVALIDARG is returned.
  if (as_json_) {
    *message = nullptr;
    return E_INVALIDARG;
  }
  return copy_out(message_, message);
}

HRESULT NavigationStartingArgs::get_Uri(LPWSTR* uri) { return copy_out(uri_, uri); }

HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* user_initiated) {
  if (!user_initiated) return E_POINTER;
  *user_initiated = user_initiated_;
  return S_OK;
}

HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* redirected) {
  // No navigation raised here is reported as a redirect.
  if (!redirected) return E_POINTER;
  *redirected = FALSE;
  return S_OK;
}

HRESULT NavigationStartingArgs::get_RequestHeaders(wv::ICoreWebView2HttpRequestHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = make<RequestHeaders>(std::vector<Header>{}).detach();
  return S_OK;
}

HRESULT NavigationStartingArgs::get_Cancel(BOOL* cancel) {
  if (!cancel) return E_POINTER;
  *cancel = cancel_;
  return S_OK;
}

HRESULT NavigationStartingArgs::put_Cancel(BOOL cancel) {
  Line("call ICoreWebView2NavigationStartingEventArgs::put_Cancel")
      .number("navigation", navigation_)
      .flag("cancel", cancel);
  cancel_ = cancel;
  return S_OK;
}

HRESULT NavigationStartingArgs::get_NavigationId(UINT64* id) {
  if (!id) return E_POINTER;
  *id = static_cast<UINT64>(navigation_);
  return S_OK;
}

HRESULT ContentLoadingArgs::get_IsErrorPage(BOOL* error_page) {
  if (!error_page) return E_POINTER;
  *error_page = error_page_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT ContentLoadingArgs::get_NavigationId(UINT64* id) {
  if (!id) return E_POINTER;
  *id = static_cast<UINT64>(navigation_);
  return S_OK;
}

HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* success) {
  if (!success) return E_POINTER;
  *success = success_;
  return S_OK;
}

HRESULT NavigationCompletedArgs::get_WebErrorStatus(wv::COREWEBVIEW2_WEB_ERROR_STATUS* status) {
  if (!status) return E_POINTER;
  *status = status_;
  return S_OK;
}

HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* id) {
  if (!id) return E_POINTER;
  *id = static_cast<UINT64>(navigation_);
  return S_OK;
}

HRESULT NewWindowRequestedArgs::get_Uri(LPWSTR* uri) { return copy_out(uri_, uri); }

HRESULT NewWindowRequestedArgs::put_NewWindow(wv::ICoreWebView2* webview) {
  // Only whether a webview was given is recorded, not which one.
  Line("call ICoreWebView2NewWindowRequestedEventArgs::put_NewWindow")
      .flag("webview", webview != nullptr);
  new_window_ = Ref<wv::ICoreWebView2>(webview);
  return S_OK;
}

HRESULT NewWindowRequestedArgs::get_NewWindow(wv::ICoreWebView2** webview) {
  if (!webview) return E_POINTER;
  *webview = Ref<wv::ICoreWebView2>(new_window_.get()).detach();
  return S_OK;
}

HRESULT NewWindowRequestedArgs::put_Handled(BOOL handled) {
  Line("call ICoreWebView2NewWindowRequestedEventArgs::put_Handled").flag("handled", handled);
  handled_ = handled;
  return S_OK;
}

HRESULT NewWindowRequestedArgs::get_Handled(BOOL* handled) {
  if (!handled) return E_POINTER;
  *handled = handled_;
  return S_OK;
}

// Always reports the request as user initiated.
HRESULT NewWindowRequestedArgs::get_IsUserInitiated(BOOL* user_initiated) {
  if (!user_initiated) return E_POINTER;
  *user_initiated = TRUE;
  return S_OK;
}

HRESULT NewWindowRequestedArgs::GetDeferral(wv::ICoreWebView2Deferral**) {
  return unsupported("ICoreWebView2NewWindowRequestedEventArgs::GetDeferral");
}

HRESULT NewWindowRequestedArgs::get_WindowFeatures(wv::ICoreWebView2WindowFeatures**) {
  return unsupported("ICoreWebView2NewWindowRequestedEventArgs::get_WindowFeatures");
}

// ---- Script dialogs --------------------------------------------------------------------------

void ScriptDialogOpeningArgs::settle() {
  // The flag is set first so that any Accept or put_ResultText made from the code below, or later,
  // is caught by late.
  settled_ = true;
  std::string gets;
  // What the page gets: alert gets undefined, confirm gets true or false, prompt gets the quoted
  // result text or null, and any other kind gets leave or stay. For example, an accepted prompt
  // with result text abc records page_gets="abc".
  switch (kind_) {
    case wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
      gets = "undefined";
      break;
    case wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
      gets = accepted_ ? "true" : "false";
      break;
    case wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
      gets = accepted_ ? quoted(utf8(result_text_)) : "null";
      break;
    default:
      gets = accepted_ ? "leave" : "stay";
      break;
  }
  Line("script-dialog-outcome")
      .word("kind", script_dialog_kind_name(kind_))
      .flag("engine_dialog", false)
      .flag("accepted", accepted_)
      .word("page_gets", gets);
  // Reports Awaited::dialog to the engine before the follow-up runs.
  Engine::get().happened(Awaited::dialog);
  // std::exchange empties when_settled before calling it, so the follow-up runs at most once even
  // if settle is reached again.
  if (when_settled) std::exchange(when_settled, nullptr)();
}

// Returns true and records a fault once the page has its answer. Callers then ignore the change
// but still return S_OK.
bool ScriptDialogOpeningArgs::late(const char* method) {
  if (!settled_) return false;
  fault(std::string(method) + " after the page had its answer");
  return true;
}

HRESULT ScriptDialogOpeningArgs::get_Uri(LPWSTR* uri) { return copy_out(uri_, uri); }

HRESULT ScriptDialogOpeningArgs::get_Kind(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) {
  if (!kind) return E_POINTER;
  *kind = kind_;
  return S_OK;
}

HRESULT ScriptDialogOpeningArgs::get_Message(LPWSTR* message) {
  return copy_out(message_, message);
}

HRESULT ScriptDialogOpeningArgs::Accept() {
  static constexpr char method[] = "ICoreWebView2ScriptDialogOpeningEventArgs::Accept";
  // The temporary Line is written at the end of this statement, so the call line comes before any
  // fault that late adds.
  Line(std::string("call ") + method);
  if (late(method)) return S_OK;
  accepted_ = true;
  return S_OK;
}

HRESULT ScriptDialogOpeningArgs::get_DefaultText(LPWSTR* text) {
  return copy_out(default_text_, text);
}

HRESULT ScriptDialogOpeningArgs::get_ResultText(LPWSTR* text) {
  return copy_out(result_text_, text);
}

HRESULT ScriptDialogOpeningArgs::put_ResultText(LPCWSTR text) {
  static constexpr char method[] = "ICoreWebView2ScriptDialogOpeningEventArgs::put_ResultText";
  // A null text is refused before anything is recorded.
  if (!text) return E_POINTER;
  Line(std::string("call ") + method).text("text", text);
  if (late(method)) return S_OK;
  result_text_ = text;
  return S_OK;
}

HRESULT ScriptDialogOpeningArgs::GetDeferral(wv::ICoreWebView2Deferral** deferral) {
  if (!deferral) return E_POINTER;
  Line("call ICoreWebView2ScriptDialogOpeningEventArgs::GetDeferral");
  deferred_ = true;
  Ref<ScriptDialogOpeningArgs> self(this);
  *deferral = make<Deferral>("ScriptDialogOpening", [self] { self->settle(); }).detach();
  return S_OK;
}

// ---- Downloads -----------------------------------------------------------------------------

HRESULT DownloadStartingArgs::get_DownloadOperation(wv::ICoreWebView2DownloadOperation**) {
  return unsupported("ICoreWebView2DownloadStartingEventArgs::get_DownloadOperation");
}

HRESULT DownloadStartingArgs::get_Cancel(BOOL* cancel) {
  if (!cancel) return E_POINTER;
  *cancel = cancel_;
  return S_OK;
}

HRESULT DownloadStartingArgs::put_Cancel(BOOL cancel) {
  Line("call ICoreWebView2DownloadStartingEventArgs::put_Cancel").flag("cancel", cancel);
  cancel_ = cancel;
  return S_OK;
}

// ---- Context menus ---------------------------------------------------------------------------

std::string ContextMenuItem::text() const {
  // A separator shows as "-", a command item as its name, and any other kind as its name, a colon
  // and the kind's name.
  if (kind_ == wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return "-";
  std::string text = utf8(name_);
  if (kind_ != wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND)
    text += ":" + std::string(menu_item_kind_name(kind_));
  return text;
}

HRESULT ContextMenuItem::get_Name(LPWSTR* name) {
  // Separators have a name too; the reference gives none, so ours is "separator".
  return copy_out(kind_ == wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR ? L"separator" : name_,
                  name);
}

HRESULT ContextMenuItem::get_Label(LPWSTR* label) { return copy_out(name_, label); }

// The id hashes the name and keeps the low 15 bits, so it lies in 0..32767. It stays the same for
// a given name within a run, and two names can share an id.
HRESULT ContextMenuItem::get_CommandId(INT32* id) {
  if (!id) return E_POINTER;
  *id = static_cast<INT32>(std::hash<std::wstring>{}(name_)&0x7fff);
  return S_OK;
}

HRESULT ContextMenuItem::get_ShortcutKeyDescription(LPWSTR* description) {
  // No item has a shortcut; the host still gets an empty string that it must free.
  return copy_out(L"", description);
}

HRESULT ContextMenuItem::get_Icon(IStream** icon) {
  if (!icon) return E_POINTER;
  *icon = nullptr;
  return S_OK;
}

HRESULT ContextMenuItem::get_Kind(wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) {
  if (!kind) return E_POINTER;
  *kind = kind_;
  return S_OK;
}

// For example, the items back, a separator and reload give "back,-,reload".
std::string ContextMenuItemCollection::text() const {
  std::string text;
  for (const auto& item : items_) {
    if (!text.empty()) text += ",";
    text += item->text();
  }
  return text;
}

HRESULT ContextMenuItemCollection::get_Count(UINT32* count) {
  if (!count) return E_POINTER;
  *count = static_cast<UINT32>(items_.size());
  return S_OK;
}

HRESULT ContextMenuItemCollection::GetValueAtIndex(UINT32 index,
                                                   wv::ICoreWebView2ContextMenuItem** item) {
  if (!item) return E_POINTER;
  // An index past the end is a fault and returns E_INVALIDARG, leaving *item unset.
  if (index >= items_.size()) {
    fault("ICoreWebView2ContextMenuItemCollection::GetValueAtIndex past the end");
    return E_INVALIDARG;
  }
  *item = Ref<wv::ICoreWebView2ContextMenuItem>(items_[index].get()).detach();
  return S_OK;
}

HRESULT ContextMenuItemCollection::RemoveValueAtIndex(UINT32 index) {
  static constexpr char method[] = "ICoreWebView2ContextMenuItemCollection::RemoveValueAtIndex";
  // The range check comes before the call line, so a bad index records only a fault.
  if (index >= items_.size()) {
    fault(std::string(method) + " past the end");
    return E_INVALIDARG;
  }
  Line(std::string("call ") + method).number("index", index).text("item", items_[index]->text());
  // Later items shift down by one, so removing index 0 twice removes the first two items.
  items_.erase(items_.begin() + index);
  return S_OK;
}

HRESULT ContextMenuRequestedArgs::get_MenuItems(
    wv::ICoreWebView2ContextMenuItemCollection** items) {
  if (!items) return E_POINTER;
  *items = Ref<wv::ICoreWebView2ContextMenuItemCollection>(items_.get()).detach();
  return S_OK;
}

HRESULT ContextMenuRequestedArgs::get_ContextMenuTarget(wv::ICoreWebView2ContextMenuTarget**) {
  return unsupported("ICoreWebView2ContextMenuRequestedEventArgs::get_ContextMenuTarget");
}

// No position is modelled; the menu is always reported at (0, 0).
HRESULT ContextMenuRequestedArgs::get_Location(POINT* location) {
  if (!location) return E_POINTER;
  *location = POINT{0, 0};
  return S_OK;
}

HRESULT ContextMenuRequestedArgs::put_SelectedCommandId(INT32 id) {
  Line("call ICoreWebView2ContextMenuRequestedEventArgs::put_SelectedCommandId").number("id", id);
  // The id is stored without checking that any item carries it.
  selected_command_ = id;
  return S_OK;
}

HRESULT ContextMenuRequestedArgs::get_SelectedCommandId(INT32* id) {
  if (!id) return E_POINTER;
  *id = selected_command_;
  return S_OK;
}

HRESULT ContextMenuRequestedArgs::put_Handled(BOOL handled) {
  Line("call ICoreWebView2ContextMenuRequestedEventArgs::put_Handled").flag("handled", handled);
  handled_ = handled;
  return S_OK;
}

HRESULT ProcessFailedArgs::get_ProcessFailedKind(wv::COREWEBVIEW2_PROCESS_FAILED_KIND* kind) {
  if (!kind) return E_POINTER;
  *kind = kind_;
  return S_OK;
}

}  // namespace standin
