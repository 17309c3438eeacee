// What may take a window's top-level frame, and where what is turned away goes.

#include "navigation.hpp"

#include <gtest/gtest.h>

#include "halvorine_policy.hpp"
#include "platform/command_groups.hpp"

namespace {

using platform::detail::TopLevelDocuments;

constexpr const char* kFirstPage = "app://localhost/index.html";

// With no recovery pending only the exact first-page string is admitted: an added query, even an
// empty one, a fragment or a case change in the path all fail.
TEST(TopLevelDocuments, OnlyTheFirstPageAndTheRecoveryAddressTheWindowLoadsItself) {
  struct Row {
    const char* url;
    bool admitted;
  };
  // A page asking: the first page again is its reload; nothing else of ours, and nothing the
  // engine makes up, takes its place.
  const Row rows[] = {
      {"app://localhost/index.html", true},
      {"app://localhost/index.html?engine-stopped", false},
      {"app://localhost/index.html#x", false},
      {"app://localhost/index.html?", false},
      {"app://localhost/INDEX.html", false},
      {"app://localhost/", false},
      {"app://localhost", false},
      {"app://localhost/main.ts", false},
      {"app://localhost/styles.css", false},
      {"app://localhost/assets/vite.svg", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"data:text/html,x", false},
      {"blob:app://localhost/0c7e2a54-6cf3-4f3e-9d0b-3f0a4f1c2b11", false},
      {"javascript:alert(1)", false},
      {"https://example.com/", false},
      {"", false},
  };
  TopLevelDocuments documents(kFirstPage);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(documents.admit(row.url), row.admitted);
  }
}

TEST(TopLevelDocuments, TheRecoveryAddressIsTakenOnceWhenTheWindowLoadsIt) {
  TopLevelDocuments documents(kFirstPage);
  // The stopped recovery address is the first page plus "?engine-stopped". It is admitted once,
  // and other local addresses are still refused while it waits.
  const std::string stopped = documents.recovery(/*stopped=*/true);
  EXPECT_EQ(stopped, "app://localhost/index.html?engine-stopped");
  EXPECT_FALSE(documents.admit("app://localhost/main.ts")) << "the recovery admits no other";
  EXPECT_TRUE(documents.admit(stopped));
  EXPECT_FALSE(documents.admit(stopped)) << "a page asking for it again afterwards";
  // A recovery that is not stopped loads the first page itself.
  EXPECT_EQ(documents.recovery(/*stopped=*/false), kFirstPage);
  EXPECT_TRUE(documents.admit(kFirstPage));
  EXPECT_TRUE(documents.admit(kFirstPage));
}

// may_hold is const and asks only which addresses a frame may keep showing; it takes no pending
// recovery. It and addresses cover the first page and the stopped address, in that order.
TEST(TopLevelDocuments, WhatTheFrameMayHoldOnceThereAndWhatTheEngineIsGivenUpFront) {
  const TopLevelDocuments documents(kFirstPage);
  EXPECT_TRUE(documents.may_hold(kFirstPage));
  EXPECT_TRUE(documents.may_hold("app://localhost/index.html?engine-stopped"));
  EXPECT_FALSE(documents.may_hold("about:blank"));
  EXPECT_FALSE(documents.may_hold("about:srcdoc"));
  EXPECT_FALSE(documents.may_hold("app://localhost/main.ts"));
  EXPECT_EQ(documents.addresses(),
            (std::vector<std::string>{kFirstPage, "app://localhost/index.html?engine-stopped"}));
}

TEST(TopLevelDocuments, TheFirstPageIsKeptInTheFormEnginesReportAddressesIn) {
  TopLevelDocuments documents("https://App.Example");
  EXPECT_EQ(documents.first_page(), "https://app.example/");
  EXPECT_TRUE(documents.admit("https://app.example/"));
  EXPECT_EQ(TopLevelDocuments("http://app.localhost/index.html").first_page(),
            "http://app.localhost/index.html");
  EXPECT_EQ(TopLevelDocuments(kFirstPage).first_page(), kFirstPage);
}

// Under Halvorine's opener scope, http(s) and mailto leave, the remote origin included. The local
// page, file, javascript, about, data, unknown schemes and "" stay. With a null scope nothing
// leaves.
TEST(Navigation, WhatIsTurnedAwayLeavesForTheDesktopAsFarAsTheOpenersScopeLetsIt) {
  const platform::AccessPolicy policy = halvorine::make_access_policy("https://example.com");
  const platform::ScopeLists* scope = policy.group_scope(platform::group_names::opener);
  ASSERT_NE(scope, nullptr);
  struct Row {
    const char* url;
    bool leaves;
  };
  const Row rows[] = {
      // The remote application is a stranger at the top too: it lives in the frame.
      {"https://example.com/", true},
      {"https://example.org/help?x=1", true},
      {"http://example.org/", true},
      {"mailto:a@b.test", true},
      {"app://localhost/index.html", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"about:blank", false},
      {"data:text/html,x", false},
      {"halvorine-test:thing", false},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(platform::detail::leaves_for_desktop(row.url, scope), row.leaves);
  }
  EXPECT_FALSE(platform::detail::leaves_for_desktop("https://example.org/", nullptr))
      << "without an opener scope nothing leaves";
}

}  // namespace
