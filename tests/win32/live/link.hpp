#pragma once

// The stand-in's live mode: instead of playing a scenario, the stand-in hands what the host asks
// of the engine to an engine host on the Linux side (engine-host.mjs, over Debian's Chromium) and
// raises the events that host reports. The host's address is the test-only environment variable
// HALVORINE_STANDIN_LIVE ("127.0.0.1:<port>"); without it nothing here runs.
//
// On the wire every message is a little-endian u32 length of its JSON text, a u32 length of its
// binary part (page pixels, response bodies), then both.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace standin::live {

using json = nlohmann::json;

struct Message {
  json body;
  std::string binary;
};

// Whether HALVORINE_STANDIN_LIVE is set.
bool enabled();

// The one connection to the engine host. Messages from it are handed to `receiver` on the
// thread that connected, from its message loop, in the order they came.
class Link {
 public:
  static Link& get();
  // Connects once; later calls answer how the first went.
  HRESULT connect(std::function<void(Message&)> receiver);
  void send(const json& body, std::string_view binary = {});

 private:
  Link() = default;
  static LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static DWORD WINAPI read_loop(LPVOID self);

  bool tried_ = false;
  HRESULT connected_ = E_FAIL;
  std::uintptr_t socket_ = ~std::uintptr_t{0};
  HWND window_ = nullptr;
  std::function<void(Message&)> receiver_;
};

}  // namespace standin::live
