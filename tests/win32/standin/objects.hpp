#pragma once

// The stand-in's environment, controller, web view and settings. Every call the host makes on
// them is recorded; what a browser would do in answer is modelled only as far as README.md says.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "com.hpp"
#include "engine.hpp"
#include "resources.hpp"

namespace standin {

namespace live {
// Declared so that WebView can name it as a friend, which lets the page reach WebView's private
// filters, scripts, events and helpers.
class Page;  // the live mode's page in the engine host (../live/page.hpp)
}

// The first object the host holds; it answers ICoreWebView2Environment only, and its one piece of
// state is the generation it was built with.
class Environment final : public Object<wv::ICoreWebView2Environment> {
 public:
  explicit Environment(unsigned generation) : generation_(generation) {}
  // Overrides the base's naming hook with the interface's name rather than the class name, as the
  // other three classes do.
  const char* object_name() const override { return "ICoreWebView2Environment"; }

  // Answers through `handler` rather than through its return value, as the WebView2 API does; the
  // Controller constructor below takes a parent window like the one this call receives.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  // Used by a host's WebResourceRequested handler to build the response it sets on a request; in
  // the WebView2 API `headers` is one string of CRLF-separated header lines.
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            wv::ICoreWebView2WebResourceResponse** response) override;
  // The string is handed out through an LPWSTR out parameter, which under the WebView2 API the
  // caller frees with CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;

 private:
  unsigned generation_;
};

// One object answers all three settings levels, so a host that queries for ICoreWebView2Settings2
// or 3 gets the same fields back.
class Settings final : public Object<wv::ICoreWebView2Settings3, wv::ICoreWebView2Settings2,
                                     wv::ICoreWebView2Settings> {
 public:
  explicit Settings(unsigned generation) : generation_(generation) {}
  const char* object_name() const override { return "ICoreWebView2Settings"; }

  // The published defaults.
  BOOL script = TRUE;
  // The fields are public so that code outside the class can read or preset them without a COM
  // call; the private get and put helpers take a field by value or by reference, which lets the
  // BOOL accessor pairs below share one body.
  BOOL web_message = TRUE;
  BOOL default_script_dialogs = TRUE;
  BOOL status_bar = TRUE;
  BOOL dev_tools = TRUE;
  BOOL default_context_menus = TRUE;
  BOOL host_objects = TRUE;
  BOOL zoom_control = TRUE;
  BOOL built_in_error_page = TRUE;
  BOOL browser_accelerator_keys = TRUE;
  // Held as a std::wstring, so get_UserAgent has to hand out a copy the caller then owns, as the
  // WebView2 API requires of LPWSTR out parameters.
  std::wstring user_agent = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) Halvorine-StandIn";

  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override;
  // Not a BOOL, so it cannot go through the shared put helper and has its own body.
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
  // This pair belongs to ICoreWebView2Settings3, the newest level this class lists.
  HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override;

 private:
  // Shared body of the BOOL getters: `method` names the call being made and `field` is read by
  // value, so the getter cannot change it.
  HRESULT get(const char* method, BOOL field, BOOL* value);
  // Shared body of the BOOL setters: `field` is taken by reference so the caller's member is
  // written, and the HRESULT is what the public put_ method returns.
  HRESULT put(const char* method, BOOL& field, BOOL value);
  unsigned generation_;
};

// The web view with every interface up to ICoreWebView2_22; a scenario's runtime may have
// fewer (QueryInterface then refuses the newer ones).
class WebView final
    : public Object<
          wv::ICoreWebView2_22, wv::ICoreWebView2_21, wv::ICoreWebView2_20, wv::ICoreWebView2_19,
          wv::ICoreWebView2_18, wv::ICoreWebView2_17, wv::ICoreWebView2_16, wv::ICoreWebView2_15,
          wv::ICoreWebView2_14, wv::ICoreWebView2_13, wv::ICoreWebView2_12, wv::ICoreWebView2_11,
          wv::ICoreWebView2_10, wv::ICoreWebView2_9, wv::ICoreWebView2_8, wv::ICoreWebView2_7,
          wv::ICoreWebView2_6, wv::ICoreWebView2_5, wv::ICoreWebView2_4, wv::ICoreWebView2_3,
          wv::ICoreWebView2_2, wv::ICoreWebView2> {
 public:
  // The environment is taken so that get_Environment can hand it back; the generation is kept for
  // generation() below.
  WebView(unsigned generation, Ref<Environment> environment);
  const char* object_name() const override { return "ICoreWebView2"; }
  // Overridden rather than left to the base, so the answer can depend on the scenario and not only
  // on the type list above.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

  // A plain public flag, so code outside the class, such as the Controller that holds this view,
  // can set or test it without a COM call.
  bool closed = false;
  unsigned generation() const { return generation_; }

  // What the scenario makes happen in the page and the engine.
  void begin_navigation(std::wstring uri, bool user_initiated);
  // Plays one resource request made by the page or by another source; `source` is what intercepted
  // is judged against, and `headers` is taken by value so the caller can move its list in.
  void play_request(const std::wstring& method, const std::wstring& uri,
                    wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, RequestSource source,
                    std::vector<Header> headers);
  // A frame inside the page navigates to `uri`; it fails with `failure` when one is given.
  void play_frame_navigation(const std::wstring& uri,
                             std::optional<wv::COREWEBVIEW2_WEB_ERROR_STATUS> failure);
  // `as_json` picks whether the host's WebMessageReceived handlers get the message as JSON or as a
  // plain string; `source` is the URI the message is said to come from.
  void play_message(const std::wstring& source, const std::wstring& message, bool as_json);
  void play_new_window(const std::wstring& uri);
  // Process failures reach the host through the handlers held in process_failed_.
  void play_process_failure(wv::COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // `default_text` matters for prompt dialogs, where the WebView2 API offers it as the starting
  // answer; the other kinds carry only `uri` and `message`.
  void play_script_dialog(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& uri,
                          const std::wstring& message, const std::wstring& default_text);
  void play_download(const std::wstring& uri);
  // The items are taken by value, so the caller can move in a menu it has built.
  void play_context_menu(std::vector<Ref<ContextMenuItem>> items);

  // Returns the view's own Settings object, so changes the host makes through it show in the
  // settings_ member.
  HRESULT STDMETHODCALLTYPE get_Settings(wv::ICoreWebView2Settings** settings) override;
  // Reports source_, which is "about:blank" until a navigation changes it.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  // Handlers go into navigation_starting_, where begin_navigation can find them.
  HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(wv::ICoreWebView2NavigationStartingEventHandler* handler,
                         EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(wv::ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
  // WebView has no Event member for SourceChanged or HistoryChanged, unlike NavigationStarting
  // above, so this class keeps no handler for them.
  HRESULT STDMETHODCALLTYPE add_SourceChanged(wv::ICoreWebView2SourceChangedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(wv::ICoreWebView2HistoryChangedEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(wv::ICoreWebView2NavigationCompletedEventHandler* handler,
                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
  // Uses the same handler type as NavigationStarting but is stored in a separate member,
  // frame_navigation_starting_, so frame navigations played with play_frame_navigation do not
  // reach the top-level handlers.
  HRESULT STDMETHODCALLTYPE
  add_FrameNavigationStarting(wv::ICoreWebView2NavigationStartingEventHandler* handler,
                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) override;
  // Same handler type as NavigationCompleted, kept apart in frame_navigation_completed_ for the
  // same reason.
  HRESULT STDMETHODCALLTYPE
  add_FrameNavigationCompleted(wv::ICoreWebView2NavigationCompletedEventHandler* handler,
                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_ScriptDialogOpening(wv::ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(wv::ICoreWebView2PermissionRequestedEventHandler* handler,
                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(wv::ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
  // A script is kept as an entry in scripts_ with an id and its text; the entry's ready flag turns
  // true once the completion carrying the id has reached the host.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  // Takes the id the completion handler reported, not the script text.
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, wv::ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE
  CapturePreview(wv::COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format, IStream* image,
                 wv::ICoreWebView2CapturePreviewCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  // Together with PostWebMessageAsString, the direction from host to page; play_message covers the
  // direction from page to host.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override;
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(wv::ICoreWebView2WebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR method, LPCWSTR parameters,
      wv::ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override;
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) override;
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can) override;
  HRESULT STDMETHODCALLTYPE GoBack() override;
  HRESULT STDMETHODCALLTYPE GoForward() override;
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
      LPCWSTR event, wv::ICoreWebView2DevToolsProtocolEventReceiver** receiver) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(wv::ICoreWebView2NewWindowRequestedEventHandler* handler,
                         EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_DocumentTitleChanged(wv::ICoreWebView2DocumentTitleChangedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) override;
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      wv::ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler,
      EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_ContainsFullScreenElementChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override;
  // Handlers go into web_resource_requested_; a request reaches them only when intercepted finds a
  // covering filter.
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(wv::ICoreWebView2WebResourceRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
  // The older form of filter: it is stored with no source kinds, which by the Filter comment
  // limits it to the main frame and frames of its origin.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  // Undoes AddWebResourceRequestedFilter for the same `uri` and `context`.
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE
  add_WindowCloseRequested(wv::ICoreWebView2WindowCloseRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override;

  // ICoreWebView2_2 to ICoreWebView2_11.
  HRESULT STDMETHODCALLTYPE
  add_WebResourceResponseReceived(wv::ICoreWebView2WebResourceResponseReceivedEventHandler* handler,
                                  EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_WebResourceResponseReceived(EventRegistrationToken token) override;
  // The request carries its own method, URI and headers, where Navigate takes only a URI.
  HRESULT STDMETHODCALLTYPE
  NavigateWithWebResourceRequest(wv::ICoreWebView2WebResourceRequest* request) override;
  HRESULT STDMETHODCALLTYPE
  add_DOMContentLoaded(wv::ICoreWebView2DOMContentLoadedEventHandler* handler,
                       EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_CookieManager(wv::ICoreWebView2CookieManager** manager) override;
  // Hands back the environment given to the constructor, not a new one.
  HRESULT STDMETHODCALLTYPE get_Environment(wv::ICoreWebView2Environment** environment) override;
  HRESULT STDMETHODCALLTYPE
  TrySuspend(wv::ICoreWebView2TrySuspendCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE Resume() override;
  HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* suspended) override;
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
      LPCWSTR host_name, LPCWSTR folder_path,
      wv::COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access_kind) override;
  HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR host_name) override;
  HRESULT STDMETHODCALLTYPE add_FrameCreated(wv::ICoreWebView2FrameCreatedEventHandler* handler,
                                             EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) override;
  // Handlers go into download_starting_, which play_download raises.
  HRESULT STDMETHODCALLTYPE
  add_DownloadStarting(wv::ICoreWebView2DownloadStartingEventHandler* handler,
                       EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_ClientCertificateRequested(wv::ICoreWebView2ClientCertificateRequestedEventHandler* handler,
                                 EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_ClientCertificateRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override;
  HRESULT STDMETHODCALLTYPE
  PrintToPdf(LPCWSTR path, wv::ICoreWebView2PrintSettings* settings,
             wv::ICoreWebView2PrintToPdfCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE add_IsMutedChanged(wv::ICoreWebView2IsMutedChangedEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL* muted) override;
  HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL muted) override;
  HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(
      wv::ICoreWebView2IsDocumentPlayingAudioChangedEventHandler* handler,
      EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_IsDocumentPlayingAudioChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL* playing) override;
  HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(
      wv::ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler* handler,
      EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL* open) override;
  HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override;
  HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() override;
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(
      wv::COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT* alignment) override;
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(
      wv::COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT alignment) override;
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT* margin) override;
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT margin) override;
  HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(
      wv::ICoreWebView2BasicAuthenticationRequestedEventHandler* handler,
      EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_BasicAuthenticationRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(
      LPCWSTR session, LPCWSTR method, LPCWSTR parameters,
      wv::ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override;
  // Handlers go into context_menu_requested_, which play_context_menu raises with the scenario's
  // items.
  HRESULT STDMETHODCALLTYPE
  add_ContextMenuRequested(wv::ICoreWebView2ContextMenuRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override;

  // ICoreWebView2_12 to ICoreWebView2_22.
  HRESULT STDMETHODCALLTYPE
  add_StatusBarTextChanged(wv::ICoreWebView2StatusBarTextChangedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_StatusBarTextChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_StatusBarText(LPWSTR* text) override;
  // The highest levels come through here; which of them the host can reach depends on the
  // scenario's runtime, as QueryInterface decides.
  HRESULT STDMETHODCALLTYPE get_Profile(wv::ICoreWebView2Profile** profile) override;
  HRESULT STDMETHODCALLTYPE add_ServerCertificateErrorDetected(
      wv::ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler,
      EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_ServerCertificateErrorDetected(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE ClearServerCertificateErrorActions(
      wv::ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE add_FaviconChanged(wv::ICoreWebView2FaviconChangedEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_FaviconChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_FaviconUri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE
  GetFavicon(wv::COREWEBVIEW2_FAVICON_IMAGE_FORMAT format,
             wv::ICoreWebView2GetFaviconCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE Print(wv::ICoreWebView2PrintSettings* settings,
                                  wv::ICoreWebView2PrintCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE ShowPrintUI(wv::COREWEBVIEW2_PRINT_DIALOG_KIND kind) override;
  HRESULT STDMETHODCALLTYPE
  PrintToPdfStream(wv::ICoreWebView2PrintSettings* settings,
                   wv::ICoreWebView2PrintToPdfStreamCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE PostSharedBufferToScript(wv::ICoreWebView2SharedBuffer* buffer,
                                                     wv::COREWEBVIEW2_SHARED_BUFFER_ACCESS access,
                                                     LPCWSTR additional_data) override;
  HRESULT STDMETHODCALLTYPE
  add_LaunchingExternalUriScheme(wv::ICoreWebView2LaunchingExternalUriSchemeEventHandler* handler,
                                 EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_LaunchingExternalUriScheme(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  get_MemoryUsageTargetLevel(wv::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* level) override;
  HRESULT STDMETHODCALLTYPE
  put_MemoryUsageTargetLevel(wv::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override;
  HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* id) override;
  HRESULT STDMETHODCALLTYPE ExecuteScriptWithResult(
      LPCWSTR script, wv::ICoreWebView2ExecuteScriptWithResultCompletedHandler* handler) override;
  // Unlike AddWebResourceRequestedFilter, this form stores `sources` in the filter, so requests
  // from the named source kinds can be intercepted too.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      const LPCWSTR uri, const wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      const wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) override;
  // The removal counterpart that names source kinds, matching filters added by the method above.
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      const LPCWSTR uri, const wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      const wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) override;

 private:
  // live::Page drives this view from the engine host and needs the private helpers and state
  // below.
  friend class live::Page;
  // One entry of filters_: a URI pattern, a resource context and, for the newer form, the request
  // source kinds it covers.
  struct Filter {
    std::wstring uri;
    wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    // The older form's filters (none) cover the main frame and frames of its origin only.
    std::optional<wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS> sources;
  };
  // One entry of scripts_, as added by AddScriptToExecuteOnDocumentCreated.
  struct Script {
    std::wstring id;
    std::wstring text;
    bool ready = false;  // its completion has reached the host
  };

  // Takes the calling method's name and answers with an HRESULT; Controller has its own admit of
  // the same shape, so each object gates its own calls.
  HRESULT admit(const char* method);
  // A const check over filters_ alone; the default argument means a caller that names no source is
  // judged as a page request.
  bool intercepted(const std::wstring& uri, wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                   RequestSource source = RequestSource::page) const;
  // Records a request that no filter covered, and whether it reaches the network.
  void record_unintercepted(Line& line, const std::wstring& uri);
  // Asks the host for the response and records it; `then` runs once it is known.
  void deliver_request(Ref<Request> request, wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                       std::function<void()> then);
  // Loads a document for the given navigation number; document_ records which navigation's
  // document is current.
  void load_document(std::wstring uri, std::int64_t navigation);
  // Ends a navigation; `success` and `status` are what the NavigationCompleted handlers are told,
  // with `status` describing the error when `success` is false.
  void complete_navigation(std::int64_t navigation, bool success,
                           wv::COREWEBVIEW2_WEB_ERROR_STATUS status);

  unsigned generation_;
  // Held so get_Environment can return it.
  Ref<Environment> environment_;
  // Made by this view for itself; the Settings object is not shared with other views.
  Ref<Settings> settings_;
  std::wstring source_ = L"about:blank";
  // Compared against a navigation's number to tell whether that navigation's document is the
  // current one; 0 means no document has loaded yet.
  std::int64_t document_ = 0;  // the navigation whose document is current; 0 for none
  // Filters from both forms of the add method live in one list, told apart by whether sources is
  // set.
  std::vector<Filter> filters_;
  // In the order the host added them.
  std::vector<Script> scripts_;
  // Holds the host's NavigationStarting handlers with their registration tokens, so
  // remove_NavigationStarting can drop one.
  Event<wv::ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  Event<wv::ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
  Event<wv::ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting_;
  Event<wv::ICoreWebView2NavigationCompletedEventHandler> frame_navigation_completed_;
  // ContentLoading handlers, raised while a navigation's document loads.
  Event<wv::ICoreWebView2ContentLoadingEventHandler> content_loading_;
  Event<wv::ICoreWebView2ProcessFailedEventHandler> process_failed_;
  Event<wv::ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
  // Handlers that can answer intercepted requests; deliver_request asks them for the response.
  Event<wv::ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
  Event<wv::ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
  Event<wv::ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_opening_;
  Event<wv::ICoreWebView2DownloadStartingEventHandler> download_starting_;
  Event<wv::ICoreWebView2ContextMenuRequestedEventHandler> context_menu_requested_;
};

// One object answers all four controller levels; it holds the parent window and the WebView it
// shows, with the rest of its state kept as plain fields below.
class Controller final : public Object<wv::ICoreWebView2Controller4, wv::ICoreWebView2Controller3,
                                       wv::ICoreWebView2Controller2, wv::ICoreWebView2Controller> {
 public:
  // Takes the WebView it shows; both the parent window and the view are available through the
  // accessors below.
  Controller(unsigned generation, HWND parent, Ref<WebView> webview);
  const char* object_name() const override { return "ICoreWebView2Controller"; }

  HWND parent() const { return parent_; }
  // Returns the raw pointer held by webview_, with no reference added, so it stays valid only
  // while this controller holds the view.
  WebView* webview() const { return webview_.get(); }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override;
  HRESULT STDMETHODCALLTYPE
  add_ZoomFactorChanged(wv::ICoreWebView2ZoomFactorChangedEventHandler* handler,
                        EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) override;
  // Sets bounds and zoom in one call, where put_Bounds and put_ZoomFactor each set one.
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(wv::COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE
  add_MoveFocusRequested(wv::ICoreWebView2MoveFocusRequestedEventHandler* handler,
                         EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_GotFocus(wv::ICoreWebView2FocusChangedEventHandler* handler,
                                         EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_LostFocus(wv::ICoreWebView2FocusChangedEventHandler* handler,
                                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(wv::ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                            EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  // Replaces the window parent_ holds, so parent() reports the new one afterwards.
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  // Ends the controller; the WebView it holds has a public closed flag for this.
  HRESULT STDMETHODCALLTYPE Close() override;
  // Hands out the WebView passed to the constructor.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv::ICoreWebView2** webview) override;
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(wv::COREWEBVIEW2_COLOR* color) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(wv::COREWEBVIEW2_COLOR color) override;
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) override;
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) override;
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) override;
  HRESULT STDMETHODCALLTYPE
  add_RasterizationScaleChanged(wv::ICoreWebView2RasterizationScaleChangedEventHandler* handler,
                                EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken token) override;
  // Bounds mode decides how the WebView2 API reads bounds: as raw pixels, or scaled by the
  // rasterization scale.
  HRESULT STDMETHODCALLTYPE get_BoundsMode(wv::COREWEBVIEW2_BOUNDS_MODE* mode) override;
  HRESULT STDMETHODCALLTYPE put_BoundsMode(wv::COREWEBVIEW2_BOUNDS_MODE mode) override;
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override;

 private:
  // The controller's own gate for its methods, of the same shape as WebView's.
  HRESULT admit(const char* method);

  // Given at construction.
  unsigned generation_;
  HWND parent_;
  Ref<WebView> webview_;
  // Starts visible, matching the WebView2 default for a new controller.
  BOOL visible_ = TRUE;
  // All zero until the host sets bounds.
  RECT bounds_{};
  // Starts at 1.0, no zoom, until the host sets a zoom factor.
  double zoom_factor_ = 1.0;
  // Starts at 1.0, no scaling.
  double rasterization_scale_ = 1.0;
  BOOL detect_monitor_scale_changes_ = TRUE;
  // Starts in raw pixels, so bounds are taken as given until put_BoundsMode changes this.
  wv::COREWEBVIEW2_BOUNDS_MODE bounds_mode_ = wv::COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
  // COREWEBVIEW2_COLOR lists alpha, red, green and blue, so four 255s is opaque white.
  wv::COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  // Starts TRUE until put_AllowExternalDrop says otherwise.
  BOOL allow_external_drop_ = TRUE;
};

// For events the stand-in never raises: the registration is recorded and the handler not kept.
HRESULT record_registration(const char* method, const void* handler, EventRegistrationToken* token);
// The remove_ side of record_registration; the token is taken by value as the remove_ methods
// receive it, and there is no kept handler for it to drop.
HRESULT record_removal(const char* method, EventRegistrationToken token);
// For methods whose effect the stand-in does not model at all.
HRESULT unsupported(const char* method);

}  // namespace standin
