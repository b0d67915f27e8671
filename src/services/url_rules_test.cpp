// One table of hostile and tricky URLs against the three destination rules: fetch_bytes (exact
// byte prefix), the HTTP bridge and the opener (origin equality).
#include "services/url_rules.h"

#include <gtest/gtest.h>

#include "fetchbytes/fetch_bytes.h"

namespace brevora::services {
namespace {

const std::vector<std::string> kFetchPrefixes = {
    "https://api.brevora.com/", "https://mcp.brevora.com/", "http://localhost:3001/"};

std::vector<Origin> origins(std::initializer_list<const char*> urls) {
  std::vector<Origin> out;
  for (const char* u : urls) {
    out.push_back(*parse_origin(u));
  }
  return out;
}

const std::vector<Origin> kBridge = origins(
    {"https://api.brevora.com/api", "https://mcp.brevora.com/mcp", "http://localhost:3001"});
const std::vector<Origin> kOpener =
    origins({"https://app.brevora.com", "https://mcp.brevora.com/mcp", "https://brevora.com"});

struct Row {
  const char* url;
  bool fetch_bytes;
  bool bridge;
  bool opener;
};

class UrlRules : public ::testing::TestWithParam<Row> {};

TEST_P(UrlRules, EachServiceDecidesByItsOwnRule) {
  const Row& r = GetParam();
  EXPECT_EQ(fetchbytes::is_allowed(r.url, kFetchPrefixes), r.fetch_bytes) << "fetch_bytes";
  EXPECT_EQ(bridge_allows(r.url, kBridge), r.bridge) << "bridge";
  EXPECT_EQ(opener_allows(r.url, kOpener), r.opener) << "opener";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlRules,
    ::testing::Values(
        // The allowed destinations themselves.
        Row{"https://api.brevora.com/api/tasks/mine", true, true, false},
        Row{"https://mcp.brevora.com/mcp", true, true, true},
        Row{"https://app.brevora.com/projects/1?view=tasks", false, false, true},
        Row{"https://brevora.com/pricing", false, false, true},
        Row{"http://localhost:3001/api/tasks", true, true, true},
        Row{"http://localhost:5173/anything", false, false, true},
        Row{"http://localhost:3002/api", false, false, true},
        // Scheme and letter case, default ports: the prefix rule is byte-exact, origins are not.
        Row{"http://api.brevora.com/api", false, false, false},
        Row{"HTTPS://api.brevora.com/api", false, true, false},
        Row{"https://API.Brevora.COM/api", false, true, false},
        Row{"http://LOCALHOST:3001/api", false, true, true},
        Row{"https://api.brevora.com:443/api", false, true, false},
        Row{"https://mcp.brevora.com:443/.well-known/oauth-protected-resource", false, true, true},
        Row{"https://api.brevora.com:8443/api", false, false, false},
        Row{"https://localhost:3001/api", false, false, false},
        Row{"https://api.brevora.com", false, true, false},
        Row{"https://api.brevora.com?x=1", false, true, false},
        // User information and '@' tricks.
        Row{"https://user@api.brevora.com/api", false, false, false},
        Row{"https://user:pw@api.brevora.com/api", false, false, false},
        Row{"https://@api.brevora.com/api", false, false, false},
        Row{"https://api.brevora.com@evil.com/", false, false, false},
        Row{"https://api.brevora.com:443@evil.com/", false, false, false},
        Row{"https://api.brevora.com/@evil.com", true, true, false},
        Row{"https://evil.com#@api.brevora.com/", false, false, false},
        Row{"https://evil.com?@api.brevora.com/", false, false, false},
        // Longer host names sharing a prefix, look-alikes, encodings.
        Row{"https://api.brevora.com.evil.com/", false, false, false},
        Row{"https://api.brevora.community/", false, false, false},
        Row{"https://api.brevora.com./api", false, false, false},
        Row{"http://localhost:3001.evil.com/", false, false, false},
        Row{"http://localhost.evil.com:3001/", false, false, false},
        Row{"https://api%2Ebrevora.com/api", false, false, false},
        Row{"https://xn--pi-7ba.brevora.com/", false, false, false},
        Row{"https://\xd0\xb0pi.brevora.com/", false, false, false},  // Cyrillic 'а'
        Row{"http://[::1]:3001/api", false, false, false},
        Row{"http://127.0.0.1:3001/api", false, false, false},
        Row{"http://0x7f.1:3001/api", false, false, false},
        // Backslashes, whitespace and control characters.
        Row{"https://api.brevora.com\\@evil.com/", false, false, false},
        Row{"https://api.brevora.com/\\evil", true, false, false},
        Row{" https://api.brevora.com/api", false, false, false},
        Row{"https://api.brevora.com/a b", true, false, false},
        Row{"https://api.brevora.com/\r\nHost: evil", true, false, false},
        // Paths stay on the host however they read.
        Row{"https://api.brevora.com/api/../../admin", true, true, false},
        Row{"https://api.brevora.com/..%2F..%2Fadmin", true, true, false},
        Row{"https://api.brevora.com/%0d%0aHost:evil", true, true, false},
        Row{"https://evil.com/https://api.brevora.com/", false, false, false},
        // Not absolute http(s) URLs.
        Row{"//api.brevora.com/api", false, false, false},
        Row{"https:api.brevora.com/api", false, false, false},
        Row{"https:///api.brevora.com/", false, false, false},
        Row{"javascript:alert(1)//https://api.brevora.com/", false, false, false},
        Row{"file:///etc/passwd", false, false, false},
        Row{"mailto:someone@brevora.com", false, false, false},
        Row{"tel:+15551234567", false, false, false}, Row{"", false, false, false}));

TEST(UrlRulesOrigin, ParsesWhatTheSettingsHold) {
  EXPECT_EQ(parse_origin("http://localhost:3001/mcp"), (Origin{"http", "localhost", 3001}));
  EXPECT_EQ(parse_origin("https://Brevora.com"), (Origin{"https", "brevora.com", 443}));
  EXPECT_EQ(parse_origin("ftp://brevora.com/"), std::nullopt);
  EXPECT_EQ(bridge_origins().size(), 3U);
  EXPECT_EQ(opener_origins().size(), 3U);
}

}  // namespace
}  // namespace brevora::services
