// resource_reader <exe>: reads the executable's resources with the system's own resource calls
// (version information, FindResourceEx, the icon directory lookup, LoadImage) and prints one
// "name<TAB>value" line per fact, for resources.py to compare.

#include <windows.h>
// The other system headers need windows.h first.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Both resource lookups and both icon lookups ask for this one language, so resources stored under
// any other language are reported as none.
constexpr WORD kLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033

void fact(const char* name, const std::string& value) {
  std::printf("%s\t%s\n", name, value.c_str());
}

// Two passes: the first asks for the UTF-8 byte count, the second fills the string. The explicit
// length means no terminating null is written, and a count of zero or less gives an empty string.
std::string narrow(const wchar_t* text, std::size_t length) {
  std::string out;
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size > 0 ? size : 0));
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr,
                        nullptr);
  return out;
}

// On Windows, unsigned long is 32 bits, so "0x" plus at most 8 digits and the null fit in the 16
// bytes.
std::string hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

std::string dotted(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
         std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

void read_version(const wchar_t* path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::vector<unsigned char> block(size);
  // A size of 0 means there is no version resource (or it could not be read), and the empty block
  // is never used.
  if (!size || !GetFileVersionInfoW(path, 0, size, block.data())) return fact("version", "none");
  void* value = nullptr;
  UINT length = 0;
  // The length check keeps the cast from reading past what the query returned.
  if (VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    fact("version.file", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
    fact("version.product", dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    fact("version.flags_mask", hex(fixed->dwFileFlagsMask));
    fact("version.flags", hex(fixed->dwFileFlags));
    fact("version.os", hex(fixed->dwFileOS));
    fact("version.type", hex(fixed->dwFileType));
  }
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length)) {
    const auto* pairs = static_cast<const WORD*>(value);
    std::string translations;
    // The length is in bytes, and each entry is a language WORD followed by a code page WORD; for
    // example, length 4 gives 2 WORDs and one pair at i = 0.
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2)
      translations += (translations.empty() ? "" : " ") + hex(pairs[i]) + "/" + hex(pairs[i + 1]);
    fact("version.translation", translations);
  }
  for (const wchar_t* name :
       {L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion"}) {
    // Only this one translation key is queried, so strings stored under any other key are not
    // reported.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
    if (VerQueryValueW(block.data(), query.c_str(), &value, &length) && length > 0) {
      // The length counts the terminating null.
      const auto* text = static_cast<const wchar_t*>(value);
      // wcslen is used instead of the returned length, so a value ends at its first null.
      fact(("version.string." + narrow(name, wcslen(name))).c_str(), narrow(text, wcslen(text)));
    }
  }
}

void read_manifest(HMODULE module) {
  // Only manifest id 1 is looked up.
  HRSRC found = FindResourceExW(module, RT_MANIFEST, MAKEINTRESOURCEW(1), kLanguage);
  if (!found) return fact("manifest", "none");
  const DWORD size = SizeofResource(module, found);
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  // The resource is not null-terminated, so the string is built from its size.
  std::string text(data, size);
  // One line, so that it fits the report.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  // Line breaks were replaced above, so the name, tab and value form of the report holds.
  fact("manifest", text);
}

void read_icons(HMODULE module) {
  HRSRC group = FindResourceExW(module, RT_GROUP_ICON, MAKEINTRESOURCEW(32512), kLanguage);
  if (!group) return fact("icon_group", "none");
  auto* directory = static_cast<BYTE*>(LockResource(LoadResource(module, group)));
  // In the group directory header, the image count is the third WORD, after the reserved and type
  // fields.
  fact("icon_group.count", std::to_string(reinterpret_cast<const WORD*>(directory)[2]));
  for (int size : {256, 128, 64, 48, 32, 16}) {
    const std::string key = "icon." + std::to_string(size);
    // The image the system picks for this size from the group.
    const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
    HRSRC image = id ? FindResourceExW(module, RT_ICON, MAKEINTRESOURCEW(id), kLanguage) : nullptr;
    if (!image) {
      fact(key.c_str(), "none");
      continue;
    }
    auto* bits = static_cast<BYTE*>(LockResource(LoadResource(module, image)));
    // More than 8 bytes are needed before the PNG signature bytes are read; anything else is taken
    // as a DIB.
    const bool png = SizeofResource(module, image) > 8 && bits[0] == 0x89 && bits[1] == 'P';
    std::string stored = png ? "png" : "dib";
    if (!png) {
      const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bits);
      // A DIB icon's height counts the colour image and its mask stacked, so half of it is the
      // picture's height.
      stored += " " + std::to_string(header->biWidth) + "x" + std::to_string(header->biHeight / 2) +
                " " + std::to_string(header->biBitCount) + "bpp compression " +
                std::to_string(header->biCompression);
    }
    fact((key + ".stored").c_str(), stored);
    // What LoadImage makes of it at that size.
    HICON icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    // Zero-initialised, so the cleanup below is harmless when loading or GetIconInfo failed.
    ICONINFO info{};
    BITMAP colour{};
    if (icon && GetIconInfo(icon, &info) && info.hbmColor &&
        GetObjectW(info.hbmColor, sizeof colour, &colour)) {
      fact((key + ".loaded").c_str(), std::to_string(colour.bmWidth) + "x" +
                                          std::to_string(colour.bmHeight) + " " +
                                          std::to_string(colour.bmBitsPixel) + "bpp");
    } else {
      fact((key + ".loaded").c_str(), "none");
    }
    // GetIconInfo creates both bitmaps for the caller, who must delete them along with the icon.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (icon) DestroyIcon(icon);
  }
}

}  // namespace

int main() {
  int argc = 0;
  // The arguments are taken as UTF-16, so paths outside the ANSI code page still reach the calls;
  // argv[0] is the program itself.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 2) {
    std::fprintf(stderr, "usage: resource_reader <exe>\n");
    return 2;
  }
  // The version calls take a path, so they run before, and apart from, the loaded module.
  read_version(argv[1]);
  // The file is mapped only for its resources, with no code run, and the resource calls below take
  // the module handle.
  HMODULE module =
      LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    std::fprintf(stderr, "resource_reader: cannot load the executable's resources\n");
    return 1;
  }
  read_manifest(module);
  read_icons(module);
  return 0;
}
