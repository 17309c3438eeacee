#include "record.hpp"

#include <objbase.h>

#include <cstdio>
#include <mutex>

namespace standin {

namespace {

// Opened on the first line; never closed, so lines written while the process ends still land.
HANDLE record_file() {
  // The lambda runs once, on the first call from any thread, because function-local statics are
  // initialised thread-safely.
  static HANDLE file = [] {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"HALVORINE_STANDIN_LOG", path, MAX_PATH);
    // A length of 0 means the variable is unset or empty. A length of MAX_PATH or more is the
    // buffer size a longer path would need, so a too-long path also falls back to standard error.
    if (length == 0 || length >= MAX_PATH) return GetStdHandle(STD_ERROR_HANDLE);
    // FILE_APPEND_DATA without plain write access puts every write at the end of the file, and
    // OPEN_ALWAYS creates the file when it is missing.
    HANDLE opened = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return opened == INVALID_HANDLE_VALUE ? GetStdHandle(STD_ERROR_HANDLE) : opened;
  }();
  return file;
}

void write_line(std::string line) {
  static std::mutex mutex;
  // The newline is added before the lock is taken, and the whole line goes out in one WriteFile,
  // so lines from different threads do not interleave.
  line += '\n';
  std::lock_guard lock(mutex);
  DWORD written = 0;
  WriteFile(record_file(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

std::string utf8(std::wstring_view text) {
  // Empty input returns at once instead of asking the API to size a zero-length conversion.
  if (text.empty()) return {};
  // Two passes: the first call, with no buffer, returns the byte count, and the second fills a
  // string of exactly that size.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string quoted(std::string_view utf8_text) {
  std::string out = "\"";
  for (char c : utf8_text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

std::string guid_text(REFGUID guid) {
  char text[40];
  // This is the lowercase 8-4-4-4-12 form without braces; its 36 characters plus the terminator
  // fit in 40.
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xf];
  }
  return out;
}

HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  // The extra character holds the terminator. On E_POINTER or E_OUTOFMEMORY, *out is left as it
  // was.
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return E_OUTOFMEMORY;
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  *out = copy;
  return S_OK;
}

Line::Line(std::string_view head) : line_(head) {}

Line::~Line() { write_line(std::move(line_)); }

Line& Line::text(std::string_view key, std::wstring_view value) {
  return text(key, std::string_view(utf8(value)));
}

// Appends a space and key="value"; for example, Line("call X").text("name", "a") writes: call X
// name="a".
Line& Line::text(std::string_view key, std::string_view utf8_value) {
  line_ += ' ';
  line_ += key;
  line_ += '=';
  line_ += quoted(utf8_value);
  return *this;
}

Line& Line::text_or_null(std::string_view key, const wchar_t* value) {
  return value ? text(key, std::wstring_view(value)) : word(key, "null");
}

Line& Line::number(std::string_view key, long long value) {
  return word(key, std::to_string(value));
}

Line& Line::flag(std::string_view key, bool value) { return word(key, value ? "true" : "false"); }

Line& Line::word(std::string_view key, std::string_view value) {
  line_ += ' ';
  line_ += key;
  line_ += '=';
  line_ += value;
  return *this;
}

Line& Line::result(std::string_view key, HRESULT value) { return word(key, hresult_text(value)); }

void fault(std::string_view what) { Line("fault").text("what", what); }

}  // namespace standin
