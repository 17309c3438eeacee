#pragma once

// The window's own script dialogs (alert, confirm, prompt), shown in place of the engine's: they
// carry the title the window gives them (content_rules.hpp says which), never a page's address.

#include <windows.h>

#include <optional>
#include <string>

namespace platform::win32 {

enum class ScriptDialogKind { alert, confirm, prompt };

struct ScriptDialogText {
  std::wstring title;
  std::wstring message;
  std::wstring default_text;  // what a prompt's field holds at first
};

// Shows the dialog modal to `owner` and returns once the user has answered: nothing when the
// user dismissed it, otherwise what a prompt's field held (empty for alert and confirm). The
// dialog's own message loop keeps serving the thread's other windows meanwhile.
std::optional<std::wstring> show_script_dialog(HWND owner, ScriptDialogKind kind,
                                               const ScriptDialogText& text);

}  // namespace platform::win32
