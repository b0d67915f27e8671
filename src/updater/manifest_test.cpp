#include "updater/manifest.h"

#include <gtest/gtest.h>

namespace brevora::updater {
namespace {

using nlohmann::json;

constexpr const char* kCurrent = "0.3.5";

json entry(const char* url) { return json{{"url", url}, {"signature", "c2ln"}}; }

json manifest(const char* version, json platforms) {
  return json{{"version", version},
              {"notes", "Fixes."},
              {"pub_date", "2026-12-15T10:00:00Z"},
              {"platforms", std::move(platforms)}};
}

Result<std::optional<UpdateRelease>> check(long status, const std::string& body) {
  return evaluate_manifest_response(status, body, kCurrent);
}

TEST(ManifestCheck, NoContentIsNoUpdate) {
  auto result = check(204, "");
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(*result);
}

class BadStatus : public ::testing::TestWithParam<long> {};
TEST_P(BadStatus, FailsWithTheStatusText) {
  auto result =
      check(GetParam(), manifest("9.9.9", {{"linux-x86_64", entry("https://x/p")}}).dump());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "update endpoint did not respond with a successful status code");
}
INSTANTIATE_TEST_SUITE_P(Statuses, BadStatus, ::testing::Values(199, 301, 304, 404, 500, 503));

struct VersionCase {
  const char* offered;
  bool update;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.offered; }
class VersionRule : public ::testing::TestWithParam<VersionCase> {};
TEST_P(VersionRule, OnlyAHigherVersionIsAnUpdate) {
  auto result =
      check(200, manifest(GetParam().offered, {{"linux-x86_64", entry("https://x/p")}}).dump());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->has_value(), GetParam().update) << GetParam().offered;
}
INSTANTIATE_TEST_SUITE_P(Versions, VersionRule,
                         ::testing::Values(VersionCase{"0.3.5", false}, VersionCase{"0.3.4", false},
                                           VersionCase{"0.3.5+rebuild", false},
                                           VersionCase{"0.3.5-rc.1", false},
                                           VersionCase{"0.2.99", false},
                                           VersionCase{"0.3.6-beta.1", true},
                                           VersionCase{"0.3.6", true}, VersionCase{"1.0.0", true}));

TEST(ManifestCheck, AnUpdateCarriesVersionDateNotesAndTheRawJson) {
  const json body = manifest("0.3.6", {{"linux-x86_64", entry("https://dl/p.tar.gz")}});
  auto result = check(200, body.dump());
  ASSERT_TRUE(result && *result);
  const auto& release = **result;
  EXPECT_EQ(release.url, "https://dl/p.tar.gz");
  EXPECT_EQ(release.signature, "c2ln");
  const json handle = release_to_json(release, kCurrent);
  EXPECT_EQ(handle, (json{{"version", "0.3.6"},
                          {"currentVersion", "0.3.5"},
                          {"date", "2026-12-15T10:00:00Z"},
                          {"body", "Fixes."},
                          {"rawJson", body}}));
}

TEST(ManifestCheck, OptionalFieldsMayBeAbsent) {
  const json body = {{"version", "0.4.0"}, {"url", "http://localhost:3001/p"}, {"signature", "s"}};
  auto result = check(200, body.dump());
  ASSERT_TRUE(result && *result) << (result ? "" : result.error());
  const json handle = release_to_json(**result, kCurrent);
  EXPECT_TRUE(handle["date"].is_null());
  EXPECT_TRUE(handle["body"].is_null());
}

struct PlatformCase {
  const char* name;
  json body;
  const char* url;  // nullptr: the missing-platform error
};
void PrintTo(const PlatformCase& c, std::ostream* os) { *os << c.name; }
class PlatformPick : public ::testing::TestWithParam<PlatformCase> {};
TEST_P(PlatformPick, PicksThisPlatformsEntry) {
  auto result = check(200, GetParam().body.dump());
  if (GetParam().url == nullptr) {
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("`linux-x86_64`"), std::string::npos) << result.error();
    EXPECT_NE(result.error().find("not found"), std::string::npos) << result.error();
    return;
  }
  ASSERT_TRUE(result && *result) << (result ? "no update" : result.error());
  EXPECT_EQ((*result)->url, GetParam().url);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformPick,
    ::testing::Values(
        PlatformCase{"plain_key_first",
                     manifest("0.3.6", {{"linux-x86_64-tar", entry("https://x/tar")},
                                        {"linux-x86_64", entry("https://x/plain")}}),
                     "https://x/plain"},
        PlatformCase{"bundle_key",
                     manifest("0.3.6", {{"linux-x86_64-tar", entry("https://x/tar")}}),
                     "https://x/tar"},
        PlatformCase{"top_level",
                     json{{"version", "0.3.6"}, {"url", "https://x/top"}, {"signature", "s"}},
                     "https://x/top"},
        PlatformCase{"platforms_before_top_level",
                     json{{"version", "0.3.6"},
                          {"url", "https://x/top"},
                          {"signature", "s"},
                          {"platforms", {{"linux-x86_64", entry("https://x/plain")}}}},
                     "https://x/plain"},
        PlatformCase{"other_platforms_only",
                     manifest("0.3.6", {{"darwin-x86_64", entry("https://x/mac")},
                                        {"windows-x86_64", entry("https://x/win")},
                                        {"linux-aarch64", entry("https://x/arm")}}),
                     nullptr},
        PlatformCase{"empty_platforms", manifest("0.3.6", json::object()), nullptr},
        PlatformCase{"nothing", json{{"version", "0.3.6"}}, nullptr},
        // The entry is required even when the version is not newer.
        PlatformCase{"missing_for_equal_version", json{{"version", "0.3.5"}}, nullptr}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct BadManifest {
  const char* name;
  std::string body;
  const char* error_start;
};
void PrintTo(const BadManifest& c, std::ostream* os) { *os << c.name; }
class ManifestRefused : public ::testing::TestWithParam<BadManifest> {};
TEST_P(ManifestRefused, FailsWithAClearText) {
  auto result = check(200, GetParam().body);
  ASSERT_FALSE(result) << GetParam().name;
  EXPECT_TRUE(result.error().starts_with(GetParam().error_start)) << result.error();
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestRefused,
    ::testing::Values(
        BadManifest{"not_json", "<html>502 Bad Gateway</html>",
                    "the update manifest is not valid JSON"},
        BadManifest{"empty", "", "the update manifest is not valid JSON"},
        BadManifest{"array", "[]", "the update manifest is not a JSON object"},
        BadManifest{"no_version", json{{"platforms", json::object()}}.dump(),
                    "invalid value for `version`"},
        BadManifest{"bad_version", manifest("v0.3.6", json::object()).dump(),
                    "invalid value for `version`: "},
        BadManifest{"numeric_version", json{{"version", 36}}.dump(), "invalid value for `version`"},
        BadManifest{"bad_pub_date",
                    json{{"version", "0.3.6"},
                         {"pub_date", "15/12/2026"},
                         {"platforms", {{"linux-x86_64", entry("https://x/p")}}}}
                        .dump(),
                    "invalid value for `pub_date`: "},
        BadManifest{"pub_date_not_text",
                    json{{"version", "0.3.6"},
                         {"pub_date", 1765792800},
                         {"platforms", {{"linux-x86_64", entry("https://x/p")}}}}
                        .dump(),
                    "invalid value for `pub_date`"},
        BadManifest{"entry_without_signature",
                    manifest("0.3.6", {{"linux-x86_64", {{"url", "https://x/p"}}}}).dump(),
                    "invalid value for `platforms.linux-x86_64`"},
        BadManifest{"entry_not_object", manifest("0.3.6", {{"linux-x86_64", "https://x/p"}}).dump(),
                    "invalid value for `platforms.linux-x86_64`"},
        BadManifest{"file_url",
                    manifest("0.3.6", {{"linux-x86_64", entry("file:///etc/passwd")}}).dump(),
                    "invalid value for `platforms.linux-x86_64.url`"},
        BadManifest{"platforms_not_object", manifest("0.3.6", json::array()).dump(),
                    "invalid value for `platforms`"},
        // Otherwise valid, with a field deep enough to overflow the stack when the handle for
        // the interface copies the raw manifest.
        BadManifest{"nested_200000_deep",
                    R"({"version":"0.3.6","platforms":{"linux-x86_64":)" +
                        entry("https://x/p").dump() + R"(},"x":)" + std::string(200000, '[') +
                        std::string(200000, ']') + "}",
                    "the update manifest is nested deeper than 64 levels"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace brevora::updater
