// Starts GTK and opens a window as the platform does, then leaks one block of its own on
// purpose. The sanitizer run uses it to show that its leak check still finds a leak of ours
// among the blocks that GTK and its accessibility bridge keep.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

[[gnu::noinline]] void plant_leak() {
  static char* volatile kept;
  kept = new char[48];
  std::strcpy(kept, "planted by leak_probe");
  kept = nullptr;
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("leak_probe: cannot open the display\n", stderr);
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  while (gtk_events_pending()) gtk_main_iteration();
  gtk_widget_destroy(window);
  plant_leak();
  return 0;
}
