// A library named like the web view engine's loader that loads but offers nothing: with it
// beside the executable, the runtime is found and the web view still cannot be made.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
