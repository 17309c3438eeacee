// The Windows pieces of the platform that need no desktop: the sized thread, the fatal path,
// text at the border to the system, the checks before a file is revealed, and which failed
// frame loads the web view reports.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file_manager.hpp"
#include "platform/thread.hpp"
#include "text_win32.hpp"
#include "webview_win32.hpp"

namespace {

using platform::win32::describe_error;
using platform::win32::to_utf16;
using platform::win32::to_utf8;

// Windows 10, version 1607, and later; resolved at run time, as the platform does.
std::wstring this_thread_name() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // The export is looked up at run time, so the test still loads where kernel32 lacks it; the cast
  // goes through void* to turn the FARPROC into the typed pointer.
  auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  // These placeholder texts can never equal a real thread name, so the name check fails with a
  // readable value instead of crashing.
  if (!get) return L"(thread names not supported)";
  PWSTR name = nullptr;
  // On success the system allocates the description, and the caller frees it with LocalFree, so it
  // is copied first.
  if (FAILED(get(GetCurrentThread(), &name))) return L"(no name)";
  std::wstring copy = name;
  LocalFree(name);
  return copy;
}

// The job writes into these locals on its own thread; they are read only after the call returns,
// which the test relies on as the join.
TEST(SizedThread, RunsTheJobOnANamedThreadWithTheStackAskedForAndWaits) {
  constexpr std::size_t kEightMiB = 8 * 1024 * 1024;
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  DWORD job_thread = 0;
  std::wstring name;
  auto ran = platform::run_on_thread_and_join("build-context", kEightMiB, [&] {
    job_thread = GetCurrentThreadId();
    GetCurrentThreadStackLimits(&low, &high);
    name = this_thread_name();
  });
  ASSERT_TRUE(ran) << ran.error().message;
  // A zero id would mean the call returned before the job had run.
  EXPECT_NE(job_thread, 0u) << "the job ran before the call returned";
  EXPECT_NE(job_thread, GetCurrentThreadId());
  // GetCurrentThreadStackLimits reports the reserved range, so the difference must be exactly 8 *
  // 1024 * 1024 = 8388608 bytes.
  EXPECT_EQ(high - low, kEightMiB) << "the whole stack is reserved for the thread";
  EXPECT_EQ(name, L"build-context");
}

// EXPECT_EXIT runs the call in a child process; the pattern allows exactly one line: the message,
// then file:line and function in parentheses, then a single newline.
TEST(Fatal, WritesOneLineWithWhereItWasDetectedAndEndsThroughTheFailFastService) {
  // STATUS_STACK_BUFFER_OVERRUN is how the system reports a process that failed fast.
  EXPECT_EXIT(platform::fatal("the context could not be built"),
              testing::ExitedWithCode(static_cast<int>(0xC0000409)),
              "^fatal error: the context could not be built \\(at .+:\\d+ in .+\\)\n$");
}

// Each row is converted both ways, so the test checks decoding and encoding with the same data;
// U+1F600, for example, is four UTF-8 bytes and two UTF-16 units.
TEST(Text, Utf8AndUtf16RoundTrip) {
  const struct {
    const char* utf8;
    const wchar_t* utf16;
    const char* shows;
  } cases[] = {
      {"", L"", "empty"},
      {"https://example.org/?q=\"a b\"", L"https://example.org/?q=\"a b\"", "ASCII"},
      {"gr\xc3\xbc\xc3\x9f"
       "e \xe6\x97\xa5",
       L"gr\u00fc\u00dfe \u65e5", "two and three bytes"},
      {"\xf0\x9f\x98\x80", L"\U0001F600", "outside the BMP: a surrogate pair"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.shows);
    auto wide = to_utf16(row.utf8);
    // ASSERT leaves the whole test, so after one failed conversion the later rows are not checked.
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, row.utf16);
    EXPECT_EQ(to_utf8(*wide), row.utf8);
  }
}

// A lone 0xFF byte is never valid UTF-8, "a\xc3" ends inside a two-byte sequence, and the last one
// encodes a surrogate, which UTF-8 forbids.
TEST(Text, RefusesWhatIsNotUtf8) {
  for (const char* text : {"\xff", "a\xc3", "\xed\xa0\x80" /* an encoded surrogate */}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(to_utf16(text));
  }
}

// rfind with position 0 is a starts-with test: the text must begin with the code in decimal.
TEST(Text, SystemErrorsReadAsOneLineWithTheirCode) {
  const std::string described = describe_error(ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(described.rfind("error 126: ", 0), 0u) << described;
  EXPECT_GT(described.size(), std::string("error 126: ").size()) << "the system's own words follow";
  // The system's own message text usually ends in CR LF, so this shows that the line break has
  // been removed.
  EXPECT_EQ(described.find_first_of("\r\n"), std::string::npos) << described;
}

// The refusal message is the fixed prefix followed by the path exactly as it was given.
TEST(RevealInFileManager, RefusesWhatIsNotAnExistingFileOnALocalDrive) {
  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"relative\\file.txt", "the path to reveal is not absolute on a local drive: "},
      {"\\\\server\\share\\file.txt", "the path to reveal is not absolute on a local drive: "},
      {"\\\\?\\C:\\windows", "the path to reveal is not absolute on a local drive: "},
      {"C:\\no\\such\\file.txt", "no such file or folder: "},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    auto revealed = platform::reveal_in_file_manager(row.path);
    ASSERT_FALSE(revealed);
    EXPECT_EQ(revealed.error().message, std::string(row.error) + row.path);
  }
}

}  // namespace

namespace {

namespace wv = platform::win32::webview2;

// Each status goes through frame_could_not_load once, and the row's flag is the expected answer.
TEST(FrameLoadFailure, OnlyAFrameThatCouldNotLoadItsDocumentAtAllIsReported) {
  // The whole published list, each with the answer.
  const struct {
    wv::COREWEBVIEW2_WEB_ERROR_STATUS status;
    bool reported;
  } cases[] = {
      // An answer with an HTTP error status, or a load stopped by its page.
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, false},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, true},
      // Given up for another load.
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, false},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, true},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, true},
      // Answers with 401 and 407: the server (or the proxy) answered.
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, false},
      {wv::COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, false},
      // A status of a later runtime.
      {static_cast<wv::COREWEBVIEW2_WEB_ERROR_STATUS>(19), false},
  };
  for (const auto& c : cases) {
    // The status is traced as a number, so a failing row names its enum value.
    SCOPED_TRACE(static_cast<int>(c.status));
    EXPECT_EQ(platform::win32::frame_could_not_load(c.status), c.reported);
  }
}

}  // namespace
