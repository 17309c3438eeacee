// fake_bootstrapper: stands in for Microsoft's WebView2 Evergreen bootstrapper in the installer's
// tests. It appends its command line to the file HALVORINE_FAKE_BOOTSTRAPPER_RECORD names (a
// Windows path; UTF-16LE, one line each run) and then, as a per-user install of the runtime
// does, registers the runtime's version with Edge Update; with HALVORINE_FAKE_BOOTSTRAPPER_EXIT
// set it registers nothing and ends with that code instead, as a failed download would.

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
  wchar_t value[1024] = L"";
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? value : L"";
}

}  // namespace

int wmain() {
  const std::wstring record = variable(L"HALVORINE_FAKE_BOOTSTRAPPER_RECORD");
  if (!record.empty()) {
    HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 90;
    const std::wstring line = std::wstring(GetCommandLineW()) + L"\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written,
              nullptr);
    CloseHandle(file);
  }
  if (const std::wstring code = variable(L"HALVORINE_FAKE_BOOTSTRAPPER_EXIT"); !code.empty())
    return static_cast<int>(std::wcstol(code.c_str(), nullptr, 10));

  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\EdgeUpdate\\Clients\\"
                      L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
                      0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 91;
  const wchar_t version[] = L"120.0.2210.91";
  const LONG set =
      RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
  RegCloseKey(key);
  return set == ERROR_SUCCESS ? 0 : 92;
}
