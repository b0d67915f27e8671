/*
 * Checks how the default prefixes are built: the authority cut out of a URL, then the three
 * finished prefixes.
 */
#include <gtest/gtest.h>

#include "fetchbytes/fetch_bytes.h"

namespace brevora::fetchbytes {
namespace {

TEST(FetchBytesPrefixes, AuthorityIsTheTextBetweenSchemeAndPath) {
  EXPECT_EQ(authority_of("https://api.brevora.com/api"), "api.brevora.com");
  EXPECT_EQ(authority_of("http://localhost:3001/mcp"), "localhost:3001");
  // A query may follow the host with no slash between, so "?" must end the authority too.
  EXPECT_EQ(authority_of("https://h?x"), "h");
  EXPECT_EQ(authority_of("no scheme"), "");
}

TEST(FetchBytesPrefixes, ThreePrefixesEachEndingInASlash) {
  const auto prefixes = default_prefixes();
  ASSERT_EQ(prefixes.size(), 3U);
  for (const auto& p : prefixes) {
    EXPECT_TRUE(p.ends_with("/")) << p;
  }
  EXPECT_TRUE(prefixes[0].starts_with("https://"));
  EXPECT_TRUE(prefixes[1].starts_with("https://"));
  // The development origin comes last and is the one prefix with plain http.
  EXPECT_EQ(prefixes[2], "http://localhost:3001/");
}

}  // namespace
}  // namespace brevora::fetchbytes
