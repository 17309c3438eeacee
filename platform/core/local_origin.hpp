#pragma once

// The one name from which every backend spells the origin of the local pages (the embedded
// assets). An engine that serves schemes of our own uses it as the scheme; one that intercepts
// requests instead serves them on a host of that name under "localhost", which never leaves the
// machine. The remote application's framing policy names both spellings
// (docs/remote-application.md), and a unit test keeps the documents and these functions agreeing.

#include <string>

namespace platform::detail {

inline constexpr const char kAssetSchemeName[] = "app";

// "app://localhost": the asset scheme as a scheme of its own.
inline std::string custom_scheme_origin() { return std::string(kAssetSchemeName) + "://localhost"; }

// "http://app.localhost": the asset scheme in its plain http form.
inline std::string http_form_origin() {
  return "http://" + std::string(kAssetSchemeName) + ".localhost";
}

}  // namespace platform::detail
