#pragma once

// The test pages of the integration programs report a list of {name, ok, detail} cases; this
// prints one line per case and counts the failures.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

inline int print_page_report(const nlohmann::json& results) {
  int failures = 0;
  for (const nlohmann::json& result : results) {
    const bool ok = result.at("ok").get<bool>();
    failures += ok ? 0 : 1;
    const std::string detail = ok ? "" : "  (" + result.at("detail").dump() + ")";
    std::printf("%s %s%s\n", ok ? "ok  " : "FAIL", result.at("name").get<std::string>().c_str(),
                detail.c_str());
  }
  return failures;
}
