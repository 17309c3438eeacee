// url_recorder: a stand-in URL handler. Writes its whole command line, as the system gave it
// (UTF-16LE, no byte changed), to received-<process id>.utf16 beside itself.

#include <windows.h>

#include <string>

int main() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  path.resize(path.find_last_of(L'\\') + 1);
  path += L"received-" + std::to_wstring(GetCurrentProcessId()) + L".utf16";

  const wchar_t* line = GetCommandLineW();
  const DWORD bytes = static_cast<DWORD>(lstrlenW(line) * sizeof(wchar_t));
  // Written under another name first, so the test never reads half a record.
  const std::wstring partial = path + L".part";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const bool ok = WriteFile(file, line, bytes, &written, nullptr) && written == bytes;
  CloseHandle(file);
  return ok && MoveFileW(partial.c_str(), path.c_str()) ? 0 : 1;
}
