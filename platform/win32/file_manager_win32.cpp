#include <windows.h>
// The other system headers need windows.h first.
#include <objbase.h>
#include <shlobj.h>

#include <cwctype>

#include "platform/file_manager.hpp"
#include "text_win32.hpp"

namespace platform {
namespace {

// A path on a local drive, "C:\...". Network and device paths are refused before anything
// touches them: looking one up already connects to the machine that it names.
bool on_local_drive(const std::wstring& path) {
  return path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
         (path[2] == L'\\' || path[2] == L'/');
}

}  // namespace

Result<> reveal_in_file_manager(const std::string& path) {
  auto wide = win32::to_utf16(path);
  if (!wide) return std::unexpected(wide.error());
  if (!on_local_drive(*wide))
    return fail("the path to reveal is not absolute on a local drive: " + path);
  if (GetFileAttributesW(wide->c_str()) == INVALID_FILE_ATTRIBUTES)
    return fail("no such file or folder: " + path);

  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(wide->c_str());
  HRESULT shown = E_FAIL;
  if (item) {
    // With no child items given, the file manager opens the item's folder and selects it.
    shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ILFree(item);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (!item) return fail("the path cannot be named to the file manager: " + path);
  if (FAILED(shown))
    return fail("the file manager did not open: " +
                win32::describe_error(static_cast<DWORD>(shown)));
  return {};
}

}  // namespace platform
