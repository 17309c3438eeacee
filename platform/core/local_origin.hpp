#pragma once

// The one name from which every backend spells the origin of the local pages (the embedded
// assets). An engine that serves schemes of our own uses it as the scheme; one that intercepts
// requests instead serves them on a host of that name under "localhost", which never leaves the
// machine. The remote application's framing policy names both spellings
// (docs/remote-application.md), and a unit test keeps the documents and these functions agreeing.

#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

inline constexpr const char kAssetSchemeName[] = "app";

// "app://localhost": the asset scheme as a scheme of its own.
inline std::string custom_scheme_origin() { return std::string(kAssetSchemeName) + "://localhost"; }

// "http://app.localhost": the asset scheme in its plain http form.
inline std::string http_form_origin() {
  return "http://" + std::string(kAssetSchemeName) + ".localhost";
}

// The origin of a document at `url` as its own script reads it: scheme://host[:port], the
// scheme's default port left out. Nothing for a URL without a host.
std::optional<std::string> document_origin(std::string_view url);

// The one answer to "is this address one of our local pages?", for every place that asks: the
// backends' request filters, the navigation rules and the bridge. An address is local when its
// scheme, host and port, as the URL standard parses them, are the local origin's; case in the
// scheme and a special scheme's host, a default port, user info, path, query and fragment do not
// change that, since an engine requesting such an address reaches the same origin.
class LocalOrigin {
 public:
  explicit LocalOrigin(std::string origin);

  // As the backend spells it: "app://localhost" or "http://app.localhost".
  const std::string& text() const { return origin_; }
  bool contains(std::string_view url) const;
  // A local address as the asset table reads it: this origin's own spelling followed by the path
  // and query the URL standard gives it. Nothing when the address is not local.
  std::optional<std::string> spelled(std::string_view url) const;

 private:
  std::string origin_;
  std::string scheme_;
  std::string host_;
  std::string port_;
};

}  // namespace platform::detail
