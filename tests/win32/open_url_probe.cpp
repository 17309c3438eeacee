// open_url_probe <file>...: hands the UTF-8 text of each file, byte for byte, to the platform's
// operation that opens a URL with the desktop's handler, one after the other, and prints one
// line for each: "opened" or "refused: <reason>". The URLs are read from files, so no command
// line stands between the test and the operation.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/system.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: open_url_probe <file>...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "open_url_probe: cannot read %s\n", argv[i]);
      return 2;
    }
    const std::string url((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto opened = platform::open_with_default_handler(url);
    std::printf("%s\n", opened ? "opened" : ("refused: " + opened.error().message).c_str());
  }
  return 0;
}
