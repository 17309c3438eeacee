#include <windows.h>
// The other system headers need windows.h first.
#include <process.h>

#include "platform/thread.hpp"
#include "text_win32.hpp"

namespace platform {
namespace {

struct Job {
  std::wstring name;
  std::move_only_function<void()> work;
};

// Thread names exist from Windows 10, version 1607; older systems run the thread unnamed.
void name_this_thread(const std::wstring& name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description) set_description(GetCurrentThread(), name.c_str());
}

unsigned __stdcall run(void* data) {
  auto* job = static_cast<Job*>(data);
  name_this_thread(job->name);
  job->work();
  return 0;
}

}  // namespace

Result<> run_on_thread_and_join(std::string_view name, std::size_t stack_bytes,
                                std::move_only_function<void()> job) {
  Job work{win32::to_utf16(name).value_or(std::wstring()), std::move(job)};
  if (stack_bytes > 0xFFFFFFFFu) return fail("the stack size is too large for the system");
  // The size is what the thread reserves, not what it commits at once, as on the main thread.
  // _beginthreadex rather than CreateThread, so the C runtime knows the thread.
  const std::uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &run,
                                               &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) return fail(win32::describe_last_error());
  HANDLE thread = reinterpret_cast<HANDLE>(handle);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace platform
