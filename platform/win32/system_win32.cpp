#include <windows.h>
// The other system headers need windows.h first.
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "platform/system.hpp"
#include "text_win32.hpp"

namespace platform {
namespace {

// The shell's open operation runs programs and opens documents as readily as it opens URLs,
// from local paths and network shares alike, and its own shell: names start installed apps.
// Only a URL of some other scheme goes to it, so a page reaches the handlers of URL schemes and
// nothing else.
bool names_a_url(const std::wstring& text) {
  PARSEDURLW parsed{};
  parsed.cbSize = sizeof parsed;
  if (FAILED(ParseURLW(text.c_str(), &parsed))) return false;
  return parsed.nScheme != URL_SCHEME_FILE && parsed.nScheme != URL_SCHEME_SHELL;
}

}  // namespace

Result<> open_with_default_handler(const std::string& url) {
  auto wide = win32::to_utf16(url);
  if (!wide) return std::unexpected(wide.error());
  if (!names_a_url(*wide)) return fail("not a URL that may be opened: " + url);
  // The shell may hand the URL to a handler through COM; a thread without an apartment gets
  // one for the call.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  // Returns once the handler has been started or refused, as a thread without a message loop
  // must ask for (the hand-over's own thread is one): nothing of the launch is left to a loop
  // that would never run it. Shows no error dialog of its own: no window is there to own one.
  request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  request.lpVerb = L"open";
  request.lpFile = wide->c_str();
  request.nShow = SW_SHOWNORMAL;
  const bool opened = ShellExecuteExW(&request);
  const DWORD error = GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!opened) return fail(win32::describe_error(error));
  return {};
}

}  // namespace platform
