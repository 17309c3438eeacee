// Turns a folder into a C++ source that holds every file in it as one Brotli stream, keyed by its
// path within the folder ("/index.html"), and defines NAMESPACE::embedded_assets() over them.
//
//   embed_assets <folder> <output.cpp> <namespace> <header to include>
//
// The generated source only holds constant data: nothing is read from the disk at run time.

#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

template <class T>
using Expected = std::expected<T, std::string>;

struct Asset {
  std::string key;
  std::size_t decoded_size = 0;
  std::vector<std::uint8_t> stream;
};

Expected<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("cannot read " + path.string());
  return bytes;
}

Expected<std::vector<std::uint8_t>> compress(const std::vector<std::uint8_t>& content,
                                             BrotliEncoderMode mode) {
  std::size_t size = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(content.size()), 64);
  std::vector<std::uint8_t> stream(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, mode, content.size(),
                             content.data(), &size, stream.data())) {
    return std::unexpected("the Brotli encoder failed");
  }
  stream.resize(size);
  return stream;
}

// Text mode helps some files and hurts others; keeping the shorter stream costs only build time.
Expected<std::vector<std::uint8_t>> smallest_stream(const std::vector<std::uint8_t>& content) {
  auto generic = compress(content, BROTLI_MODE_GENERIC);
  auto text = compress(content, BROTLI_MODE_TEXT);
  if (!generic || !text) return generic ? text : generic;
  return text->size() < generic->size() ? text : generic;
}

Expected<std::vector<Asset>> collect_assets(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::unexpected(folder.string() + " is no folder");

  std::vector<Asset> assets;
  fs::recursive_directory_iterator it(folder, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    const fs::path& path = it->path();
    auto content = read_file(path);
    if (!content) return std::unexpected(content.error());
    auto stream = smallest_stream(*content);
    if (!stream) return std::unexpected(stream.error() + " on " + path.string());
    assets.push_back({"/" + path.lexically_relative(folder).generic_string(), content->size(),
                      std::move(*stream)});
  }
  if (error) return std::unexpected("cannot list " + folder.string() + ": " + error.message());

  // A stable order keeps the generated source identical from one build to the next.
  std::ranges::sort(assets, {}, &Asset::key);
  return assets;
}

bool is_namespace_name(std::string_view name) {
  bool at_start = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = name[i];
    if (c == ':' && !at_start && name.substr(i, 2) == "::") {
      at_start = true;
      ++i;
    } else if (std::isalpha(c) || c == '_' || (!at_start && std::isdigit(c))) {
      at_start = false;
    } else {
      return false;
    }
  }
  return !at_start;
}

// Printable characters stand for themselves; every other byte is a three-digit octal escape, so
// that no following digit can be read as part of it.
void write_string_literal(std::ostream& out, std::span<const std::uint8_t> bytes,
                          std::string_view indent) {
  constexpr std::size_t line_width = 90;
  std::size_t column = 0;
  out << indent << '"';
  for (const std::uint8_t byte : bytes) {
    if (column >= line_width) {
      out << "\"\n" << indent << '"';
      column = 0;
    }
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\' && byte != '?') {
      out << static_cast<char>(byte);
      ++column;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out << escape;
      column += 4;
    }
  }
  out << '"';
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Totals {
  std::size_t decoded = 0;
  std::size_t stored = 0;
};

Totals sum_sizes(const std::vector<Asset>& assets) {
  Totals totals;
  for (const Asset& asset : assets) {
    totals.decoded += asset.decoded_size;
    totals.stored += asset.stream.size();
  }
  return totals;
}

std::string summary(const std::vector<Asset>& assets) {
  const Totals totals = sum_sizes(assets);
  return std::to_string(assets.size()) + (assets.size() == 1 ? " file, " : " files, ") +
         std::to_string(totals.decoded) + " bytes stored in " + std::to_string(totals.stored) +
         " bytes";
}

std::string generate_source(const std::vector<Asset>& assets, std::string_view name_space,
                            std::string_view header) {
  std::ostringstream out;
  out << "// Generated by embed_assets: do not edit.\n"
      << "// " << summary(assets) << ".\n\n"
      << "#include \"" << header << "\"\n\n"
      << "#include <cstdint>\n#include <string_view>\n#include <type_traits>\n\n"
      << "namespace {\n\n"
      << "// The streams are spelled as string literals, which compile fast.\n"
      << "static_assert(std::is_same_v<std::uint8_t, unsigned char>);\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "constexpr unsigned char stream_" << i << "[] =\n";
    write_string_literal(out, assets[i].stream, "    ");
    out << ";\n\n";
  }
  if (assets.empty()) {
    out << "constexpr platform::AssetTable table{std::span<const platform::AssetEntry>{}};\n\n";
  } else {
    out << "constexpr platform::AssetEntry entries[] = {\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
      const Asset& asset = assets[i];
      out << "    {std::string_view{";
      write_string_literal(out, bytes_of(asset.key), "");
      out << ", " << asset.key.size() << "}, {stream_" << i << ", " << asset.stream.size()
          << "}},  // " << asset.decoded_size << " bytes decoded\n";
    }
    out << "};\n\n"
        << "constexpr platform::AssetTable table{entries};\n\n";
  }
  out << "}  // namespace\n\n"
      << "namespace " << name_space << " {\n\n"
      << "const platform::AssetTable& embedded_assets() { return table; }\n\n"
      << "}  // namespace " << name_space << "\n";
  return out.str();
}

// Written beside the target and renamed over it, so an interrupted run leaves no half file.
Expected<void> write_file(const fs::path& path, const std::string& text) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return std::unexpected("cannot write " + temporary.string());
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) return std::unexpected("cannot replace " + path.string() + ": " + error.message());
  return {};
}

int fail(std::string_view message) {
  std::cerr << "embed_assets: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    return fail("usage: embed_assets <folder> <output.cpp> <namespace> <header to include>");
  }
  const fs::path folder = argv[1];
  const fs::path output = argv[2];
  const std::string_view name_space = argv[3];
  const std::string_view header = argv[4];
  if (!is_namespace_name(name_space)) {
    return fail("not a C++ namespace: " + std::string(name_space));
  }
  if (header.find_first_of("\"\n") != std::string_view::npos) {
    return fail("not a header name: " + std::string(header));
  }

  const auto assets = collect_assets(folder);
  if (!assets) return fail(assets.error());
  if (const auto written = write_file(output, generate_source(*assets, name_space, header));
      !written) {
    return fail(written.error());
  }

  std::cout << "embed_assets: " << summary(*assets) << "\n";
  return 0;
}
