// The record of the stand-in's library being loaded and unloaded, under either name it is built
// with (the loader's or the runtime's).

#include <windows.h>

#include "record.hpp"

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(module);
    standin::Line("load").number("process", GetCurrentProcessId());
  } else if (reason == DLL_PROCESS_DETACH) {
    standin::Line("unload");
  }
  return TRUE;
}
