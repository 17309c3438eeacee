// window_remote <order>: posts one order (probe_orders.hpp) to the running window_probe, as
// another program on the desktop would. Exit status 0 once posted, 1 when there is no probe.

#include <cstdio>
#include <cstring>

#include "probe_orders.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_remote <order>\n");
    return 2;
  }
  for (const probe::Order& order : probe::kOrders) {
    if (order.name != argv[1]) continue;
    HWND control = FindWindowExW(HWND_MESSAGE, nullptr, probe::kControlClass, nullptr);
    if (!control) {
      std::fprintf(stderr, "window_remote: no window_probe is running\n");
      return 1;
    }
    return PostMessageW(control, probe::kOrder, order.code, 0) ? 0 : 1;
  }
  std::fprintf(stderr, "window_remote: no order '%s'\n", argv[1]);
  return 2;
}
