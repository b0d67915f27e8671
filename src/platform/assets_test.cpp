/*
 * Checks the embedded files as they were really built in: lookup with its fallback, intact
 * compression, the page's policy and the font set.
 */
#include "platform/assets.h"

#include <gtest/gtest.h>

namespace brevora::platform {
namespace {

TEST(Assets, UnknownPathsAnswerIndexHtml) {
  for (const char* path :
       {"/", "", "/nope", "/tasks/42", "/assets/missing.js", "/index.html?x=1#y"}) {
    EXPECT_EQ(find_asset(path).path, "/index.html") << path;
  }
}

TEST(Assets, EveryAssetInflatesToItsLength) {
  // Without this, an empty table would let the loop below pass without checking anything.
  ASSERT_GT(asset_count(), 1u);
  for (std::size_t i = 0; i < asset_count(); ++i) {
    const auto& asset = asset_at(i);
    auto bytes = gunzip(asset.gzip);
    ASSERT_TRUE(bytes.has_value()) << asset.path;
    EXPECT_EQ(bytes->size(), asset.size) << asset.path;
    // A path that failed to match would come back as index.html, so this shows that each stored
    // path can be requested.
    EXPECT_EQ(find_asset(asset.path).path, asset.path);
  }
}

TEST(Assets, IndexCarriesThePolicyAndNoInlineScript) {
  auto html = gunzip(find_asset("/index.html").gzip);
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("Content-Security-Policy"), std::string::npos);
  EXPECT_NE(html->find("default-src 'self'"), std::string::npos);
  EXPECT_NE(html->find("connect-src 'self' ipc: ipc://localhost"), std::string::npos);
  // The placeholder must not survive into the embedded page.
  EXPECT_EQ(html->find("__BREVORA_CSP__"), std::string::npos);
  EXPECT_EQ(html->find("<script>"), std::string::npos);
}

TEST(Assets, FontsAreTheSevenInterSubsets) {
  int fonts = 0;
  for (std::size_t i = 0; i < asset_count(); ++i) {
    // Counted by content type, so file names may change freely.
    if (asset_at(i).mime == "font/woff2") {
      ++fonts;
    }
  }
  EXPECT_EQ(fonts, 7);
}

}  // namespace
}  // namespace brevora::platform
