// dialog_remote: the dialogs that other programs show on the desktop, seen and answered from
// outside, as a user would.
//
//   dialog_remote show                   one JSON line per visible dialog: its title, the texts
//                                        of its controls, its owner's title and whether the
//                                        owner's thread still answers messages
//   dialog_remote answer ok|cancel|yes|no [F]
//                                        presses that button of the one dialog shown, after
//                                        typing the UTF-8 text of file F into its edit field
//
// Exit status 0 when done, 1 when there is no dialog (or more than one) to answer, 2 on misuse.

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<HWND> dialogs() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND window, LPARAM list) -> BOOL {
        wchar_t name[16];
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != GetCurrentProcessId() && IsWindowVisible(window) &&
            GetClassNameW(window, name, 16) && std::wstring(name) == L"#32770")
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// WM_GETTEXT reaches controls of other processes, which GetWindowText does not.
std::wstring text_of(HWND window) {
  wchar_t text[4096] = L"";
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, nullptr);
  return text;
}

std::string json(const std::wstring& text) {
  std::string out = "\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out + "\"";
}

std::string class_of(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

int show() {
  for (HWND dialog : dialogs()) {
    std::string controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      const std::string name = class_of(child);
      if (!controls.empty()) controls += ",";
      controls += "{\"class\":" + json(std::wstring(name.begin(), name.end())) +
                  ",\"text\":" + json(text_of(child)) + "}";
    }
    HWND owner = GetWindow(dialog, GW_OWNER);
    DWORD_PTR result = 0;
    const bool answers =
        owner && SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0;
    std::printf("{\"title\":%s,\"controls\":[%s],\"owner\":%s,\"owner_answers\":%s}\n",
                json(text_of(dialog)).c_str(), controls.c_str(),
                json(owner ? text_of(owner) : L"").c_str(), answers ? "true" : "false");
  }
  return 0;
}

std::wstring read_utf8(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                      length);
  return text;
}

int answer(const std::string& button, const char* text_file) {
  const std::vector<HWND> shown = dialogs();
  if (shown.size() != 1) {
    std::fprintf(stderr, "dialog_remote: %zu dialogs shown, not one\n", shown.size());
    return 1;
  }
  HWND dialog = shown.front();
  if (text_file) {
    HWND field = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
    if (!field) {
      std::fprintf(stderr, "dialog_remote: the dialog has no edit field\n");
      return 1;
    }
    const std::wstring text = read_utf8(text_file);
    SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
  }
  const int id = button == "ok" ? IDOK : button == "yes" ? IDYES : button == "no" ? IDNO : IDCANCEL;
  HWND control = GetDlgItem(dialog, id);
  return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                      reinterpret_cast<LPARAM>(control))
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string order = argc > 1 ? argv[1] : "";
  if (order == "show" && argc == 2) return show();
  const std::string button = argc > 2 ? argv[2] : "";
  if (order == "answer" && (argc == 3 || argc == 4) &&
      (button == "ok" || button == "cancel" || button == "yes" || button == "no"))
    return answer(button, argc == 4 ? argv[3] : nullptr);
  std::fprintf(stderr,
               "usage: dialog_remote show | dialog_remote answer ok|cancel|yes|no [text-file]\n");
  return 2;
}
