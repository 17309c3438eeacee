#include "script_dialog_win32.hpp"

#include <cstdint>
#include <cwchar>
#include <vector>

namespace platform::win32 {
namespace {

constexpr int kMessageId = 100;
constexpr int kFieldId = 101;

// A dialog template built in memory: DLGTEMPLATE, then each DLGITEMTEMPLATE on a DWORD
// boundary, with menus, classes and texts as the words that follow each.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, short width, short height) {
    DLGTEMPLATE head{};
    head.style = style | DS_SETFONT;
    head.cx = width;
    head.cy = height;
    append(&head, sizeof head);
    word(0);  // no menu
    word(0);  // the dialog class
    word(0);  // no title: the dialog sets its own
    word(9);  // the font's size in points, then its name
    text(L"MS Shell Dlg");
  }

  // `atom` is one of the system's predefined control classes.
  void item(WORD atom, DWORD style, short x, short y, short width, short height, WORD id,
            const wchar_t* caption) {
    align();
    DLGITEMTEMPLATE entry{};
    entry.style = style | WS_CHILD | WS_VISIBLE;
    entry.x = x;
    entry.y = y;
    entry.cx = width;
    entry.cy = height;
    entry.id = id;
    append(&entry, sizeof entry);
    word(0xffff);
    word(atom);
    text(caption);
    word(0);  // no creation data
    auto* head = reinterpret_cast<DLGTEMPLATE*>(bytes_.data());
    ++head->cdit;
  }

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void append(const void* data, std::size_t size) {
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), from, from + size);
  }
  void word(WORD value) { append(&value, sizeof value); }
  void text(const wchar_t* value) { append(value, (wcslen(value) + 1) * sizeof(wchar_t)); }
  void align() {
    while (bytes_.size() % sizeof(DWORD) != 0) bytes_.push_back(0);
  }

  // The template must start on a DWORD boundary: the allocator's blocks do.
  std::vector<std::uint8_t> bytes_;
};

struct PromptState {
  const ScriptDialogText* text;
  std::wstring answer;
};

INT_PTR CALLBACK prompt_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      const auto* state = reinterpret_cast<PromptState*>(lparam);
      SetWindowTextW(dialog, state->text->title.c_str());
      SetDlgItemTextW(dialog, kMessageId, state->text->message.c_str());
      SetDlgItemTextW(dialog, kFieldId, state->text->default_text.c_str());
      // The field takes the keyboard with its text selected, as a browser's prompt does.
      HWND field = GetDlgItem(dialog, kFieldId);
      SendMessageW(field, EM_SETSEL, 0, -1);
      SetFocus(field);
      return FALSE;
    }
    case WM_COMMAND: {
      const WORD command = LOWORD(wparam);
      if (command == IDOK) {
        auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        HWND field = GetDlgItem(dialog, kFieldId);
        std::wstring answer(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
        answer.resize(static_cast<std::size_t>(
            GetWindowTextW(field, answer.data(), static_cast<int>(answer.size()))));
        state->answer = std::move(answer);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (command == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

std::optional<std::wstring> show_prompt(HWND owner, const ScriptDialogText& text) {
  // Dialog units: a message of a few lines, the field, and the two buttons under it.
  DialogTemplate layout(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 260, 96);
  constexpr WORD kStatic = 0x0082, kEdit = 0x0081, kButton = 0x0080;
  layout.item(kStatic, SS_LEFT | SS_NOPREFIX, 8, 8, 244, 40, kMessageId, L"");
  layout.item(kEdit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 52, 244, 14, kFieldId, L"");
  layout.item(kButton, BS_DEFPUSHBUTTON | WS_TABSTOP, 148, 74, 50, 14, IDOK, L"OK");
  layout.item(kButton, BS_PUSHBUTTON | WS_TABSTOP, 202, 74, 50, 14, IDCANCEL, L"Cancel");
  PromptState state{&text, {}};
  const INT_PTR answer =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.get(), owner, prompt_procedure,
                              reinterpret_cast<LPARAM>(&state));
  if (answer != IDOK) return std::nullopt;
  return std::move(state.answer);
}

}  // namespace

std::optional<std::wstring> show_script_dialog(HWND owner, ScriptDialogKind kind,
                                               const ScriptDialogText& text) {
  switch (kind) {
    case ScriptDialogKind::alert:
      (void)MessageBoxW(owner, text.message.c_str(), text.title.c_str(), MB_OK);
      return std::wstring();
    case ScriptDialogKind::confirm:
      if (MessageBoxW(owner, text.message.c_str(), text.title.c_str(), MB_OKCANCEL) == IDOK)
        return std::wstring();
      return std::nullopt;
    case ScriptDialogKind::prompt:
      return show_prompt(owner, text);
  }
  return std::nullopt;
}

}  // namespace platform::win32
