// shortcut_reader: a shortcut (.lnk) as the shell reads it, as one JSON line: its target,
// arguments, working folder, icon and the Application User Model ID it carries (null when it has
// none).
//
//   shortcut_reader <file.lnk>
//
// Exit status 0 when the shortcut was read, 1 when it could not be, 2 on misuse.

#include <windows.h>
// The other system headers need windows.h first.
#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

std::string json(const wchar_t* text) {
  if (!text) return "null";
  std::string out = "\"";
  for (const wchar_t* c = text; *c; ++c) {
    if (*c == L'"' || *c == L'\\') {
      out += '\\';
      out += static_cast<char>(*c);
    } else if (*c >= 0x20 && *c < 0x7f) {
      out += static_cast<char>(*c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(*c));
      out += escape;
    }
  }
  return out + "\"";
}

int fail(const char* what, HRESULT result) {
  std::fprintf(stderr, "shortcut_reader: %s (HRESULT 0x%08lx)\n", what,
               static_cast<unsigned long>(result));
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shortcut_reader <file.lnk>\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link));
  if (FAILED(result)) return fail("no shell link object", result);
  IPersistFile* file = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (FAILED(result)) return fail("the shell link has no IPersistFile", result);
  result = file->Load(argv[1], STGM_READ);
  if (FAILED(result)) return fail("cannot load the shortcut", result);

  wchar_t path[MAX_PATH] = L"", arguments[1024] = L"", folder[MAX_PATH] = L"", icon[MAX_PATH] = L"";
  int icon_index = 0;
  link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
  link->GetArguments(arguments, 1024);
  link->GetWorkingDirectory(folder, MAX_PATH);
  link->GetIconLocation(icon, MAX_PATH, &icon_index);

  // The id the shortcut carries, when the shell keeps one.
  std::string app_id = "null";
  char app_id_result[16] = "";
  IPropertyStore* store = nullptr;
  result = link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store));
  if (SUCCEEDED(result)) {
    PROPVARIANT value;
    PropVariantInit(&value);
    result = store->GetValue(PKEY_AppUserModel_ID, &value);
    if (SUCCEEDED(result) && value.vt == VT_LPWSTR) app_id = json(value.pwszVal);
    PropVariantClear(&value);
    store->Release();
  }
  std::snprintf(app_id_result, sizeof app_id_result, "0x%08lx", static_cast<unsigned long>(result));

  std::printf(
      "{\"path\":%s,\"arguments\":%s,\"working_directory\":%s,\"icon\":%s,\"icon_index\":%d,"
      "\"app_id\":%s,\"app_id_result\":\"%s\"}\n",
      json(path).c_str(), json(arguments).c_str(), json(folder).c_str(), json(icon).c_str(),
      icon_index, app_id.c_str(), app_id_result);
  file->Release();
  link->Release();
  return 0;
}
