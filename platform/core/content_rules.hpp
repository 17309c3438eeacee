#pragma once

// What a window does with what its pages ask of the engine besides documents: downloads, script
// dialogs and the engine's own context menu. The pages are the remote application and whatever
// it frames (an advertisement, a widget), so a stranger's frame must get nothing here that
// writes to the user's disk, speaks as the application, or navigates.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// Downloads: none is ever taken. The window is an application, not a browser: it has no place
// to show a download, nothing a page starts is the user's wish for sure, and the engine's own
// download writes into the user's folder (and replaces a file of the same name) unasked. Every
// download is cancelled before its response is read; a remote application that offers a file
// opens its address in the user's browser instead.

// Script dialogs (alert, confirm, prompt) of a document of `origin`. Only the application's own
// origins may open one (the local pages' and the remote application's); its title names the
// application and, for the remote application, that origin, so that no dialog passes for the
// window's own. Nothing: the dialog is refused (alert returns, confirm is false, prompt null).
// An engine that does not say which document asked refuses every dialog: any frame could be the
// one asking.
std::optional<std::string> script_dialog_title(std::string_view origin,
                                               std::string_view application_name,
                                               std::string_view local_origin,
                                               std::string_view remote_origin);

// What an item of the engine's context menu does, in terms every engine can be mapped to. Only
// editing stays: in the engine's menu these appear where the page is editable or has a
// selection. Everything else (open, open in a new window, download, save, reload, back and
// forward, inspect, print, share) goes.
enum class MenuItem {
  cut,
  copy,
  paste,
  paste_as_plain_text,
  delete_text,
  select_all,
  undo,
  redo,
  spelling,  // a suggestion, "no guesses", ignore and learn
  input_method,
  emoji,
  separator,
  other,
};

// Which items of a menu stay, in menu order: the editing ones, with a separator only between
// two groups of them.
std::vector<bool> kept_menu_items(std::span<const MenuItem> items);

}  // namespace platform::detail
