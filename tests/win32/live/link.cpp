#include "link.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <vector>

#include "record.hpp"

namespace standin::live {

namespace {

constexpr UINT incoming_message = WM_APP + 7;
constexpr UINT closed_message = WM_APP + 8;
constexpr wchar_t link_class[] = L"HalvorineStandInLiveLink";

std::string address_text() {
  wchar_t value[256];
  const DWORD length = GetEnvironmentVariableW(L"HALVORINE_STANDIN_LIVE", value, 256);
  if (length == 0 || length >= 256) return {};
  return utf8(std::wstring_view(value, length));
}

HINSTANCE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

bool read_exactly(SOCKET socket, char* into, std::size_t size) {
  while (size > 0) {
    const int got = recv(socket, into, static_cast<int>(size), 0);
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint32_t get_u32(const char* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

}  // namespace

bool enabled() { return !address_text().empty(); }

Link& Link::get() {
  // Never destroyed, like the engine: the reader thread may still run while the process ends.
  static Link* link = new Link();
  return *link;
}

HRESULT Link::connect(std::function<void(Message&)> receiver) {
  if (tried_) return connected_;
  tried_ = true;
  receiver_ = std::move(receiver);
  const std::string address = address_text();
  const std::size_t colon = address.rfind(':');
  Line("live").text("address", address);
  if (colon == std::string::npos) {
    fault("HALVORINE_STANDIN_LIVE is not host:port");
    return connected_ = E_INVALIDARG;
  }
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return connected_ = E_FAIL;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints,
                  &found) != 0 ||
      !found) {
    fault("the engine host's address cannot be read: " + address);
    return connected_ = HRESULT_FROM_WIN32(WSAHOST_NOT_FOUND);
  }
  SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  const bool ok =
      s != INVALID_SOCKET && ::connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  freeaddrinfo(found);
  if (!ok) {
    const int error = WSAGetLastError();
    Line("live-connect-failed").number("error", error);
    if (s != INVALID_SOCKET) closesocket(s);
    return connected_ = HRESULT_FROM_WIN32(error);
  }
  BOOL no_delay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
             sizeof no_delay);
  socket_ = s;

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = dispatch;
  window_class.hInstance = this_module();
  window_class.lpszClassName = link_class;
  RegisterClassW(&window_class);
  window_ = CreateWindowExW(0, link_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(),
                            nullptr);
  if (!window_) return connected_ = HRESULT_FROM_WIN32(GetLastError());
  HANDLE reader = CreateThread(nullptr, 0, read_loop, this, 0, nullptr);
  if (!reader) return connected_ = HRESULT_FROM_WIN32(GetLastError());
  CloseHandle(reader);
  send({{"op", "hello"}, {"process", GetCurrentProcessId()}});
  return connected_ = S_OK;
}

void Link::send(const json& body, std::string_view binary) {
  if (socket_ == ~std::uintptr_t{0}) return;
  const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string frame;
  frame.reserve(8 + text.size() + binary.size());
  put_u32(frame, static_cast<std::uint32_t>(text.size()));
  put_u32(frame, static_cast<std::uint32_t>(binary.size()));
  frame += text;
  frame += binary;
  const char* at = frame.data();
  std::size_t left = frame.size();
  while (left > 0) {
    const int sent = ::send(static_cast<SOCKET>(socket_), at, static_cast<int>(left), 0);
    if (sent <= 0) return;
    at += sent;
    left -= static_cast<std::size_t>(sent);
  }
}

DWORD WINAPI Link::read_loop(LPVOID raw) {
  auto* self = static_cast<Link*>(raw);
  const auto s = static_cast<SOCKET>(self->socket_);
  for (;;) {
    char head[8];
    if (!read_exactly(s, head, sizeof head)) break;
    const std::uint32_t text_size = get_u32(head);
    const std::uint32_t binary_size = get_u32(head + 4);
    std::string text(text_size, '\0');
    auto message = std::make_unique<Message>();
    message->binary.resize(binary_size);
    if (!read_exactly(s, text.data(), text_size) ||
        !read_exactly(s, message->binary.data(), binary_size))
      break;
    message->body = json::parse(text, nullptr, false);
    PostMessageW(self->window_, incoming_message, 0, reinterpret_cast<LPARAM>(message.release()));
  }
  PostMessageW(self->window_, closed_message, 0, 0);
  return 0;
}

LRESULT CALLBACK Link::dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == incoming_message) {
    std::unique_ptr<Message> incoming(reinterpret_cast<Message*>(lparam));
    if (!incoming->body.is_object()) {
      fault("the engine host sent a message that is not a JSON object");
      return 0;
    }
    get().receiver_(*incoming);
    return 0;
  }
  if (message == closed_message) {
    // The engine host is gone, and with it the browser: as the browser process exiting. A web
    // view made again after that has no browser to reach.
    get().connected_ = HRESULT_FROM_WIN32(ERROR_CONNECTION_ABORTED);
    closesocket(static_cast<SOCKET>(get().socket_));
    get().socket_ = ~std::uintptr_t{0};
    Message gone{{{"op", "host-gone"}}, {}};
    get().receiver_(gone);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace standin::live
