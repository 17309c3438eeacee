// Pins platform/win32/webview2_api.hpp to the published WebView2 interface definition. The slot
// numbers and identifiers below were written from the published definition, not from our header:
// a method declared out of order, a slot left out before it, or a mistyped identifier fails here.

#include "webview2_api.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

namespace wv = platform::win32::webview2;

namespace {

// GCC's C++ ABI stores a pointer to a virtual member function as 1 plus the byte offset of its
// vtable entry, and an adjustment that is 0 for a class's own chain of single inheritance.
template <typename Method>
std::ptrdiff_t slot_of(Method method) {
  // The two pointer-sized words that make up a pointer to member function in GCC's ABI: `pointer`
  // holds either a plain function address or one plus a vtable byte offset, and `adjustment` is
  // added to `this` before the call.
  struct Representation {
    std::ptrdiff_t pointer;
    std::ptrdiff_t adjustment;
  };
  // A compiler that stores member function pointers in some other size stops the build here,
  // rather than letting the test read a layout it does not have.
  static_assert(sizeof(Method) == sizeof(Representation));
  Representation r;
  // memcpy reads the bits directly, since a pointer to member function cannot be cast to integers
  // or to this struct.
  std::memcpy(&r, &method, sizeof r);
  // The ABI keeps function addresses even, so an odd value marks a virtual function. -1 never
  // equals a published slot, so a method declared non-virtual, or reached through a base that
  // needs `this` shifted, fails its case instead of passing with a number that means nothing.
  if ((r.pointer & 1) == 0 || r.adjustment != 0) return -1;  // not virtual, or not in the chain
  // Bytes become vtable entries: on 64-bit, slot 5 has byte offset 40 and is stored as 41, giving
  // (41 - 1) / 8 = 5; on 32-bit it is stored as 21, giving (21 - 1) / 4 = 5.
  return (r.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// One method's slot as the header places it beside the slot written for it.
struct SlotCase {
  // Interface and method as text, shown in the failure trace.
  const char* method;
  // Computed by slot_of from the header's declaration; -1 when the method is not virtual or not in
  // the single chain.
  std::ptrdiff_t declared;
  // Written by hand from the published definition.
  std::ptrdiff_t published;
};

// Adjacent literals join, so SLOT(ICoreWebView2, Navigate, 5) gives the name
// "ICoreWebView2::Navigate" along with the slot found for &wv::ICoreWebView2::Navigate.
#define SLOT(Interface, Method, published) \
  SlotCase { #Interface "::" #Method, slot_of(&wv::Interface::Method), published }
// A completion or event handler adds just Invoke after IUnknown's three methods, so Invoke is
// always slot 3.
#define INVOKE_AT_3(Interface) SLOT(Interface, Invoke, 3)

// Each interface's own methods start at slot 3, right after IUnknown's three, and a derived
// interface carries on its base's numbering: ICoreWebView2Controller2 begins at 26 after the
// Controller's last slot of 25, and ICoreWebView2_2 begins at 61 after ICoreWebView2 ends at 60.
// So a single method left out or moved up the chain shifts every later case and shows up as a run
// of failures starting at the first wrong slot.
TEST(WebView2Api, EveryDeclaredMethodSitsInItsPublishedSlot) {
  using QueryInterfaceMethod = HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**);
  // Every slot is worked out before any check, and the loop below compares them all, so one run
  // lists each misplaced method rather than only the first.
  const SlotCase cases[] = {
      // IUnknown, which every interface below starts with.
      {"IUnknown::QueryInterface",
       slot_of(static_cast<QueryInterfaceMethod>(&IUnknown::QueryInterface)), 0},
      {"IUnknown::AddRef", slot_of(&IUnknown::AddRef), 1},
      {"IUnknown::Release", slot_of(&IUnknown::Release), 2},

      SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
      SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, 4),
      SLOT(ICoreWebView2EnvironmentOptions, get_Language, 5),
      SLOT(ICoreWebView2EnvironmentOptions, put_Language, 6),
      SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
      SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
      SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9),
      SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),

      SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
      SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4),
      SLOT(ICoreWebView2Environment, get_BrowserVersionString, 5),

      SLOT(ICoreWebView2Controller, get_IsVisible, 3),
      SLOT(ICoreWebView2Controller, put_IsVisible, 4),
      SLOT(ICoreWebView2Controller, get_Bounds, 5),
      SLOT(ICoreWebView2Controller, put_Bounds, 6),
      SLOT(ICoreWebView2Controller, get_ZoomFactor, 7),
      SLOT(ICoreWebView2Controller, put_ZoomFactor, 8),
      SLOT(ICoreWebView2Controller, add_ZoomFactorChanged, 9),
      SLOT(ICoreWebView2Controller, remove_ZoomFactorChanged, 10),
      SLOT(ICoreWebView2Controller, SetBoundsAndZoomFactor, 11),
      SLOT(ICoreWebView2Controller, MoveFocus, 12),
      SLOT(ICoreWebView2Controller, add_MoveFocusRequested, 13),
      SLOT(ICoreWebView2Controller, remove_MoveFocusRequested, 14),
      SLOT(ICoreWebView2Controller, add_GotFocus, 15),
      SLOT(ICoreWebView2Controller, remove_GotFocus, 16),
      SLOT(ICoreWebView2Controller, add_LostFocus, 17),
      SLOT(ICoreWebView2Controller, remove_LostFocus, 18),
      SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed, 19),
      SLOT(ICoreWebView2Controller, remove_AcceleratorKeyPressed, 20),
      SLOT(ICoreWebView2Controller, get_ParentWindow, 21),
      SLOT(ICoreWebView2Controller, put_ParentWindow, 22),
      SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
      SLOT(ICoreWebView2Controller, Close, 24),
      SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
      SLOT(ICoreWebView2Controller2, get_DefaultBackgroundColor, 26),
      SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27),
      SLOT(ICoreWebView2Controller3, get_RasterizationScale, 28),
      SLOT(ICoreWebView2Controller3, put_RasterizationScale, 29),
      SLOT(ICoreWebView2Controller3, get_ShouldDetectMonitorScaleChanges, 30),
      SLOT(ICoreWebView2Controller3, put_ShouldDetectMonitorScaleChanges, 31),
      SLOT(ICoreWebView2Controller3, add_RasterizationScaleChanged, 32),
      SLOT(ICoreWebView2Controller3, remove_RasterizationScaleChanged, 33),
      SLOT(ICoreWebView2Controller3, get_BoundsMode, 34),
      SLOT(ICoreWebView2Controller3, put_BoundsMode, 35),
      SLOT(ICoreWebView2Controller4, get_AllowExternalDrop, 36),
      SLOT(ICoreWebView2Controller4, put_AllowExternalDrop, 37),

      SLOT(ICoreWebView2, get_Settings, 3),
      SLOT(ICoreWebView2, get_Source, 4),
      SLOT(ICoreWebView2, Navigate, 5),
      SLOT(ICoreWebView2, NavigateToString, 6),
      SLOT(ICoreWebView2, add_NavigationStarting, 7),
      SLOT(ICoreWebView2, remove_NavigationStarting, 8),
      SLOT(ICoreWebView2, add_ContentLoading, 9),
      SLOT(ICoreWebView2, remove_ContentLoading, 10),
      SLOT(ICoreWebView2, add_SourceChanged, 11),
      SLOT(ICoreWebView2, remove_SourceChanged, 12),
      SLOT(ICoreWebView2, add_HistoryChanged, 13),
      SLOT(ICoreWebView2, remove_HistoryChanged, 14),
      SLOT(ICoreWebView2, add_NavigationCompleted, 15),
      SLOT(ICoreWebView2, remove_NavigationCompleted, 16),
      SLOT(ICoreWebView2, add_FrameNavigationStarting, 17),
      SLOT(ICoreWebView2, remove_FrameNavigationStarting, 18),
      SLOT(ICoreWebView2, add_FrameNavigationCompleted, 19),
      SLOT(ICoreWebView2, remove_FrameNavigationCompleted, 20),
      SLOT(ICoreWebView2, add_ScriptDialogOpening, 21),
      SLOT(ICoreWebView2, remove_ScriptDialogOpening, 22),
      SLOT(ICoreWebView2, add_PermissionRequested, 23),
      SLOT(ICoreWebView2, remove_PermissionRequested, 24),
      SLOT(ICoreWebView2, add_ProcessFailed, 25),
      SLOT(ICoreWebView2, remove_ProcessFailed, 26),
      SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27),
      SLOT(ICoreWebView2, RemoveScriptToExecuteOnDocumentCreated, 28),
      SLOT(ICoreWebView2, ExecuteScript, 29),
      SLOT(ICoreWebView2, CapturePreview, 30),
      SLOT(ICoreWebView2, Reload, 31),
      SLOT(ICoreWebView2, PostWebMessageAsJson, 32),
      SLOT(ICoreWebView2, PostWebMessageAsString, 33),
      SLOT(ICoreWebView2, add_WebMessageReceived, 34),
      SLOT(ICoreWebView2, remove_WebMessageReceived, 35),
      SLOT(ICoreWebView2, CallDevToolsProtocolMethod, 36),
      SLOT(ICoreWebView2, get_BrowserProcessId, 37),
      SLOT(ICoreWebView2, get_CanGoBack, 38),
      SLOT(ICoreWebView2, get_CanGoForward, 39),
      SLOT(ICoreWebView2, GoBack, 40),
      SLOT(ICoreWebView2, GoForward, 41),
      SLOT(ICoreWebView2, GetDevToolsProtocolEventReceiver, 42),
      SLOT(ICoreWebView2, Stop, 43),
      SLOT(ICoreWebView2, add_NewWindowRequested, 44),
      SLOT(ICoreWebView2, remove_NewWindowRequested, 45),
      SLOT(ICoreWebView2, add_DocumentTitleChanged, 46),
      SLOT(ICoreWebView2, remove_DocumentTitleChanged, 47),
      SLOT(ICoreWebView2, get_DocumentTitle, 48),
      SLOT(ICoreWebView2, AddHostObjectToScript, 49),
      SLOT(ICoreWebView2, RemoveHostObjectFromScript, 50),
      SLOT(ICoreWebView2, OpenDevToolsWindow, 51),
      SLOT(ICoreWebView2, add_ContainsFullScreenElementChanged, 52),
      SLOT(ICoreWebView2, remove_ContainsFullScreenElementChanged, 53),
      SLOT(ICoreWebView2, get_ContainsFullScreenElement, 54),
      SLOT(ICoreWebView2, add_WebResourceRequested, 55),
      SLOT(ICoreWebView2, remove_WebResourceRequested, 56),
      SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57),
      SLOT(ICoreWebView2, RemoveWebResourceRequestedFilter, 58),
      SLOT(ICoreWebView2, add_WindowCloseRequested, 59),
      SLOT(ICoreWebView2, remove_WindowCloseRequested, 60),

      SLOT(ICoreWebView2_2, add_WebResourceResponseReceived, 61),
      SLOT(ICoreWebView2_2, remove_WebResourceResponseReceived, 62),
      SLOT(ICoreWebView2_2, NavigateWithWebResourceRequest, 63),
      SLOT(ICoreWebView2_2, add_DOMContentLoaded, 64),
      SLOT(ICoreWebView2_2, remove_DOMContentLoaded, 65),
      SLOT(ICoreWebView2_2, get_CookieManager, 66),
      SLOT(ICoreWebView2_2, get_Environment, 67),
      SLOT(ICoreWebView2_3, TrySuspend, 68),
      SLOT(ICoreWebView2_3, Resume, 69),
      SLOT(ICoreWebView2_3, get_IsSuspended, 70),
      SLOT(ICoreWebView2_3, SetVirtualHostNameToFolderMapping, 71),
      SLOT(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping, 72),
      SLOT(ICoreWebView2_4, add_FrameCreated, 73),
      SLOT(ICoreWebView2_4, remove_FrameCreated, 74),
      SLOT(ICoreWebView2_4, add_DownloadStarting, 75),
      SLOT(ICoreWebView2_4, remove_DownloadStarting, 76),
      SLOT(ICoreWebView2_5, add_ClientCertificateRequested, 77),
      SLOT(ICoreWebView2_5, remove_ClientCertificateRequested, 78),
      SLOT(ICoreWebView2_6, OpenTaskManagerWindow, 79),
      SLOT(ICoreWebView2_7, PrintToPdf, 80),
      SLOT(ICoreWebView2_8, add_IsMutedChanged, 81),
      SLOT(ICoreWebView2_8, remove_IsMutedChanged, 82),
      SLOT(ICoreWebView2_8, get_IsMuted, 83),
      SLOT(ICoreWebView2_8, put_IsMuted, 84),
      SLOT(ICoreWebView2_8, add_IsDocumentPlayingAudioChanged, 85),
      SLOT(ICoreWebView2_8, remove_IsDocumentPlayingAudioChanged, 86),
      SLOT(ICoreWebView2_8, get_IsDocumentPlayingAudio, 87),
      SLOT(ICoreWebView2_9, add_IsDefaultDownloadDialogOpenChanged, 88),
      SLOT(ICoreWebView2_9, remove_IsDefaultDownloadDialogOpenChanged, 89),
      SLOT(ICoreWebView2_9, get_IsDefaultDownloadDialogOpen, 90),
      SLOT(ICoreWebView2_9, OpenDefaultDownloadDialog, 91),
      SLOT(ICoreWebView2_9, CloseDefaultDownloadDialog, 92),
      SLOT(ICoreWebView2_9, get_DefaultDownloadDialogCornerAlignment, 93),
      SLOT(ICoreWebView2_9, put_DefaultDownloadDialogCornerAlignment, 94),
      SLOT(ICoreWebView2_9, get_DefaultDownloadDialogMargin, 95),
      SLOT(ICoreWebView2_9, put_DefaultDownloadDialogMargin, 96),
      SLOT(ICoreWebView2_10, add_BasicAuthenticationRequested, 97),
      SLOT(ICoreWebView2_10, remove_BasicAuthenticationRequested, 98),
      SLOT(ICoreWebView2_11, CallDevToolsProtocolMethodForSession, 99),
      SLOT(ICoreWebView2_11, add_ContextMenuRequested, 100),
      SLOT(ICoreWebView2_11, remove_ContextMenuRequested, 101),
      SLOT(ICoreWebView2_22, AddWebResourceRequestedFilterWithRequestSourceKinds, 123),
      SLOT(ICoreWebView2_22, RemoveWebResourceRequestedFilterWithRequestSourceKinds, 124),

      SLOT(ICoreWebView2Settings, get_IsScriptEnabled, 3),
      SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4),
      SLOT(ICoreWebView2Settings, get_IsWebMessageEnabled, 5),
      SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6),
      SLOT(ICoreWebView2Settings, get_AreDefaultScriptDialogsEnabled, 7),
      SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled, 8),
      SLOT(ICoreWebView2Settings, get_IsStatusBarEnabled, 9),
      SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled, 10),
      SLOT(ICoreWebView2Settings, get_AreDevToolsEnabled, 11),
      SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
      SLOT(ICoreWebView2Settings, get_AreDefaultContextMenusEnabled, 13),
      SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14),
      SLOT(ICoreWebView2Settings, get_AreHostObjectsAllowed, 15),
      SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed, 16),
      SLOT(ICoreWebView2Settings, get_IsZoomControlEnabled, 17),
      SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18),
      SLOT(ICoreWebView2Settings, get_IsBuiltInErrorPageEnabled, 19),
      SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20),
      SLOT(ICoreWebView2Settings2, get_UserAgent, 21),
      SLOT(ICoreWebView2Settings2, put_UserAgent, 22),
      SLOT(ICoreWebView2Settings3, get_AreBrowserAcceleratorKeysEnabled, 23),
      SLOT(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled, 24),

      SLOT(ICoreWebView2Deferral, Complete, 3),

      SLOT(ICoreWebView2HttpRequestHeaders, GetHeader, 3),
      SLOT(ICoreWebView2HttpRequestHeaders, GetHeaders, 4),
      SLOT(ICoreWebView2HttpRequestHeaders, Contains, 5),
      SLOT(ICoreWebView2HttpRequestHeaders, SetHeader, 6),
      SLOT(ICoreWebView2HttpRequestHeaders, RemoveHeader, 7),
      SLOT(ICoreWebView2HttpRequestHeaders, GetIterator, 8),
      SLOT(ICoreWebView2HttpResponseHeaders, AppendHeader, 3),
      SLOT(ICoreWebView2HttpResponseHeaders, Contains, 4),
      SLOT(ICoreWebView2HttpResponseHeaders, GetHeader, 5),
      SLOT(ICoreWebView2HttpResponseHeaders, GetHeaders, 6),
      SLOT(ICoreWebView2HttpResponseHeaders, GetIterator, 7),

      SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3),
      SLOT(ICoreWebView2WebResourceRequest, put_Uri, 4),
      SLOT(ICoreWebView2WebResourceRequest, get_Method, 5),
      SLOT(ICoreWebView2WebResourceRequest, put_Method, 6),
      SLOT(ICoreWebView2WebResourceRequest, get_Content, 7),
      SLOT(ICoreWebView2WebResourceRequest, put_Content, 8),
      SLOT(ICoreWebView2WebResourceRequest, get_Headers, 9),
      SLOT(ICoreWebView2WebResourceResponse, get_Content, 3),
      SLOT(ICoreWebView2WebResourceResponse, put_Content, 4),
      SLOT(ICoreWebView2WebResourceResponse, get_Headers, 5),
      SLOT(ICoreWebView2WebResourceResponse, get_StatusCode, 6),
      SLOT(ICoreWebView2WebResourceResponse, put_StatusCode, 7),
      SLOT(ICoreWebView2WebResourceResponse, get_ReasonPhrase, 8),
      SLOT(ICoreWebView2WebResourceResponse, put_ReasonPhrase, 9),

      SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Response, 4),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral, 6),
      SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext, 7),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source, 3),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson, 4),
      SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated, 4),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsRedirected, 5),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_RequestHeaders, 6),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_Cancel, 7),
      SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8),
      SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId, 9),
      SLOT(ICoreWebView2ContentLoadingEventArgs, get_IsErrorPage, 3),
      SLOT(ICoreWebView2ContentLoadingEventArgs, get_NavigationId, 4),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus, 4),
      SLOT(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId, 5),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow, 4),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_NewWindow, 5),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Handled, 7),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated, 8),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral, 9),
      SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures, 10),
      SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3),

      SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_Uri, 3),
      SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_Kind, 4),
      SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_Message, 5),
      SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, Accept, 6),
      SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_DefaultText, 7),
      SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_ResultText, 8),
      SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, put_ResultText, 9),
      SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, GetDeferral, 10),

      SLOT(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation, 3),
      SLOT(ICoreWebView2DownloadStartingEventArgs, get_Cancel, 4),
      SLOT(ICoreWebView2DownloadStartingEventArgs, put_Cancel, 5),

      SLOT(ICoreWebView2ContextMenuRequestedEventArgs, get_MenuItems, 3),
      SLOT(ICoreWebView2ContextMenuRequestedEventArgs, get_ContextMenuTarget, 4),
      SLOT(ICoreWebView2ContextMenuRequestedEventArgs, get_Location, 5),
      SLOT(ICoreWebView2ContextMenuRequestedEventArgs, put_SelectedCommandId, 6),
      SLOT(ICoreWebView2ContextMenuRequestedEventArgs, get_SelectedCommandId, 7),
      SLOT(ICoreWebView2ContextMenuRequestedEventArgs, put_Handled, 8),

      SLOT(ICoreWebView2ContextMenuItemCollection, get_Count, 3),
      SLOT(ICoreWebView2ContextMenuItemCollection, GetValueAtIndex, 4),
      SLOT(ICoreWebView2ContextMenuItemCollection, RemoveValueAtIndex, 5),

      SLOT(ICoreWebView2ContextMenuItem, get_Name, 3),
      SLOT(ICoreWebView2ContextMenuItem, get_Label, 4),
      SLOT(ICoreWebView2ContextMenuItem, get_CommandId, 5),
      SLOT(ICoreWebView2ContextMenuItem, get_ShortcutKeyDescription, 6),
      SLOT(ICoreWebView2ContextMenuItem, get_Icon, 7),
      SLOT(ICoreWebView2ContextMenuItem, get_Kind, 8),

      // Every completion and event handler has one method of its own.
      INVOKE_AT_3(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler),
      INVOKE_AT_3(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler),
      INVOKE_AT_3(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler),
      INVOKE_AT_3(ICoreWebView2ExecuteScriptCompletedHandler),
      INVOKE_AT_3(ICoreWebView2ContentLoadingEventHandler),
      INVOKE_AT_3(ICoreWebView2NavigationStartingEventHandler),
      INVOKE_AT_3(ICoreWebView2NavigationCompletedEventHandler),
      INVOKE_AT_3(ICoreWebView2NewWindowRequestedEventHandler),
      INVOKE_AT_3(ICoreWebView2ProcessFailedEventHandler),
      INVOKE_AT_3(ICoreWebView2WebMessageReceivedEventHandler),
      INVOKE_AT_3(ICoreWebView2WebResourceRequestedEventHandler),
      INVOKE_AT_3(ICoreWebView2ScriptDialogOpeningEventHandler),
      INVOKE_AT_3(ICoreWebView2DownloadStartingEventHandler),
      INVOKE_AT_3(ICoreWebView2ContextMenuRequestedEventHandler),
  };
  // EXPECT_EQ lets the loop go on past a mismatch, and SCOPED_TRACE tags each failure with its
  // method, since two bare numbers would not say which entry is out of place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(c.declared, c.published);
  }
}

// Prints a GUID in the hyphenated lowercase form of the published strings, without braces, so the
// two can be compared as plain text: Data1 as eight hex digits, Data2 and Data3 as four each, the
// first two Data4 bytes, a hyphen, then the last six bytes.
std::string guid_text(const GUID& guid) {
  // 36 characters and the terminator fit in 40; snprintf would cut the text short rather than
  // write past the end.
  char text[40];
  // Data1 is cast to match %lx whatever its declared width; the 16-bit and byte fields are
  // promoted to int for %x, and the zero padding keeps each field at its fixed width, so a leading
  // zero is never lost.
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

// One interface's identifier from the header beside the text written from the published
// definition.
struct IidCase {
  // Shown in the failure trace.
  const char* interface_name;
  // The header's value, compared only after guid_text has turned it into text.
  GUID declared;
  // Lowercase hyphenated text, in the form guid_text writes.
  const char* published;
};

// Reads each interface's static `iid` member, so an interface declared without one fails to
// compile instead of failing at run time.
#define IID_OF(Interface, published) \
  IidCase { #Interface, wv::Interface::iid, published }

// Two checks on every entry: the header's identifier must equal the published text, and no two
// listed interfaces may carry the same identifier.
TEST(WebView2Api, EveryInterfaceHasItsPublishedIdentifier) {
  const IidCase cases[] = {
      IID_OF(ICoreWebView2EnvironmentOptions, "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5"),
      IID_OF(ICoreWebView2Environment, "b96d755e-0319-4e92-a296-23436f46a1fc"),
      IID_OF(ICoreWebView2Controller, "4d00c0d1-9434-4eb6-8078-8697a560334f"),
      IID_OF(ICoreWebView2Controller2, "c979903e-d4ca-4228-92eb-47ee3fa96eab"),
      IID_OF(ICoreWebView2Controller3, "f9614724-5d2b-41dc-aef7-73d62b51543b"),
      IID_OF(ICoreWebView2Controller4, "97d418d5-a426-4e49-a151-e1a10f327d9e"),
      IID_OF(ICoreWebView2, "76eceacb-0462-4d94-ac83-423a6793775e"),
      IID_OF(ICoreWebView2Settings, "e562e4f0-d7fa-43ac-8d71-c05150499f00"),
      IID_OF(ICoreWebView2Settings2, "ee9a0f68-f46c-4e32-ac23-ef8cac224d2a"),
      IID_OF(ICoreWebView2Settings3, "fdb5ab74-af33-4854-84f0-0a631deb5eba"),
      IID_OF(ICoreWebView2Deferral, "c10e7f7b-b585-46f0-a623-8befbf3e4ee0"),
      IID_OF(ICoreWebView2HttpRequestHeaders, "e86cac0e-5523-465c-b536-8fb9fc8c8c60"),
      IID_OF(ICoreWebView2HttpResponseHeaders, "03c5ff5a-9b45-4a88-881c-89a9f328619c"),
      IID_OF(ICoreWebView2WebResourceRequest, "97055cd4-512c-4264-8b5f-e3f446cea6a5"),
      IID_OF(ICoreWebView2WebResourceResponse, "aafcc94f-fa27-48fd-97df-830ef75aaec9"),
      IID_OF(ICoreWebView2WebResourceRequestedEventArgs, "453e667f-12c7-49d4-be6d-ddbe7956f57a"),
      IID_OF(ICoreWebView2WebMessageReceivedEventArgs, "0f99a40c-e962-4207-9e92-e3d542eff849"),
      IID_OF(ICoreWebView2NavigationStartingEventArgs, "5b495469-e119-438a-9b18-7604f25f2e49"),
      IID_OF(ICoreWebView2ContentLoadingEventArgs, "0c8a1275-9b6b-4901-87ad-70df25bafa6e"),
      IID_OF(ICoreWebView2NavigationCompletedEventArgs, "30d68b7d-20d9-4752-a9ca-ec8448fbb5c1"),
      IID_OF(ICoreWebView2NewWindowRequestedEventArgs, "34acb11c-fc37-4418-9132-f9c21d1eafb9"),
      IID_OF(ICoreWebView2ProcessFailedEventArgs, "8155a9a4-1474-4a86-8cae-151b0fa6b8ca"),
      IID_OF(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
             "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"),
      IID_OF(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
             "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"),
      IID_OF(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
             "b99369f3-9b11-47b5-bc6f-8e7895fcea17"),
      IID_OF(ICoreWebView2ExecuteScriptCompletedHandler, "49511172-cc67-4bca-9923-137112f4c4cc"),
      IID_OF(ICoreWebView2ContentLoadingEventHandler, "364471e7-f2be-4910-bdba-d72077d51c4b"),
      IID_OF(ICoreWebView2NavigationStartingEventHandler, "9adbe429-f36d-432b-9ddc-f8881fbd76e3"),
      IID_OF(ICoreWebView2NavigationCompletedEventHandler, "d33a35bf-1c49-4f98-93ab-006e0533fe1c"),
      IID_OF(ICoreWebView2NewWindowRequestedEventHandler, "d4c185fe-c81c-4989-97af-2d3fa7ab5651"),
      IID_OF(ICoreWebView2ProcessFailedEventHandler, "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1"),
      IID_OF(ICoreWebView2WebMessageReceivedEventHandler, "57213f19-00e6-49fa-8e07-898ea01ecbd2"),
      IID_OF(ICoreWebView2WebResourceRequestedEventHandler, "ab00b74c-15f1-4646-80e8-e76341d25d71"),
      IID_OF(ICoreWebView2_2, "9e8f0cf8-e670-4b5e-b2bc-73e061e3184c"),
      IID_OF(ICoreWebView2_3, "a0d6df20-3b92-416d-aa0c-437a9c727857"),
      IID_OF(ICoreWebView2_4, "20d02d59-6df2-42dc-bd06-f98a694b1302"),
      IID_OF(ICoreWebView2_5, "bedb11b8-d63c-11eb-b8bc-0242ac130003"),
      IID_OF(ICoreWebView2_6, "499aadac-d92c-4589-8a75-111bfc167795"),
      IID_OF(ICoreWebView2_7, "79c24d83-09a3-45ae-9418-487f32a58740"),
      IID_OF(ICoreWebView2_8, "e9632730-6e1e-43ab-b7b8-7b2c9e62e094"),
      IID_OF(ICoreWebView2_9, "4d7b2eab-9fdc-468d-b998-a9260b5ed651"),
      IID_OF(ICoreWebView2_10, "b1690564-6f5a-4983-8e48-31d1143fecdb"),
      IID_OF(ICoreWebView2_11, "0be78e56-c193-4051-b943-23b460c08bdb"),
      IID_OF(ICoreWebView2_22, "db75dfc7-a857-4632-a398-6969dde26c0a"),
      IID_OF(ICoreWebView2ScriptDialogOpeningEventArgs, "7390bb70-abe0-4843-9529-f143b31b03d6"),
      IID_OF(ICoreWebView2DownloadStartingEventArgs, "e99bbe21-43e9-4544-a732-282764eafa60"),
      IID_OF(ICoreWebView2ContextMenuRequestedEventArgs, "a1d309ee-c03f-11eb-8529-0242ac130003"),
      IID_OF(ICoreWebView2ContextMenuItemCollection, "f562a2f5-c415-45cf-b909-d4b7c1e276d3"),
      IID_OF(ICoreWebView2ContextMenuItem, "7aed49e3-a93f-497a-811c-749c6b6b6c65"),
      IID_OF(ICoreWebView2ScriptDialogOpeningEventHandler, "ef381bf9-afa8-4e37-91c4-8ac48524bdfb"),
      IID_OF(ICoreWebView2DownloadStartingEventHandler, "efedc989-c396-41ca-83f7-07f845a55724"),
      IID_OF(ICoreWebView2ContextMenuRequestedEventHandler, "04d3fe1d-ab87-42fb-a898-da241d35b63c"),
  };
  // Holds each identifier met so far. insert reports false in `.second` when the text is already
  // present, so an identifier copied onto a second interface is flagged at that second one.
  std::set<std::string> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interface_name);
    // Both sides are lowercase because guid_text prints with %x, so a plain string comparison is
    // enough.
    std::string declared = guid_text(c.declared);
    EXPECT_EQ(declared, c.published);
    // The duplicate check runs on the declared text, so it still fires even when the first
    // comparison has already failed for this entry.
    EXPECT_TRUE(seen.insert(declared).second) << "two interfaces share " << declared;
  }
}

// Sizes and field offsets of the values that pass through the interface by value or through
// out-parameters; the header's definitions must match the runtime's layout byte for byte.
TEST(WebView2Api, ValuesHaveThePublishedLayout) {
  // COREWEBVIEW2_COLOR goes by value in one register: four bytes, alpha first.
  EXPECT_EQ(sizeof(wv::COREWEBVIEW2_COLOR), 4u);
  // Alpha comes first at offset 0, followed by red, green and blue at 1, 2 and 3, so any
  // reordering of the fields fails one of these four checks.
  EXPECT_EQ(offsetof(wv::COREWEBVIEW2_COLOR, A), 0u);
  EXPECT_EQ(offsetof(wv::COREWEBVIEW2_COLOR, R), 1u);
  EXPECT_EQ(offsetof(wv::COREWEBVIEW2_COLOR, G), 2u);
  EXPECT_EQ(offsetof(wv::COREWEBVIEW2_COLOR, B), 3u);
  // An event token is filled in by each add_ method and handed back to the matching remove_
  // method, so its size has to be the 8 bytes the Windows headers give it.
  EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
  // Every enumeration here must occupy 4 bytes; one declared with another underlying type fails
  // its line.
  EXPECT_EQ(sizeof(wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT), 4u);
  EXPECT_EQ(sizeof(wv::COREWEBVIEW2_PROCESS_FAILED_KIND), 4u);
  EXPECT_EQ(sizeof(wv::COREWEBVIEW2_WEB_ERROR_STATUS), 4u);
  EXPECT_EQ(sizeof(wv::COREWEBVIEW2_MOVE_FOCUS_REASON), 4u);
  EXPECT_EQ(sizeof(wv::COREWEBVIEW2_BOUNDS_MODE), 4u);
  EXPECT_EQ(sizeof(wv::COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT), 4u);
  EXPECT_EQ(sizeof(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND), 4u);
  EXPECT_EQ(sizeof(wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND), 4u);
  // The request source kinds enumeration is held to the same 4 bytes as the others, since it is
  // passed by value to AddWebResourceRequestedFilterWithRequestSourceKinds and to
  // RemoveWebResourceRequestedFilterWithRequestSourceKinds.
  EXPECT_EQ(sizeof(wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS), 4u);
}

}  // namespace
