/*
 * Tests the version parser and its ordering, then the RFC 3339 date check, on literal text. Valid
 * versions go through v(), which parses them and hands the value to the comparisons. Refused
 * versions and the dates sit in value-parameterised suites, so each literal runs and reports as a
 * test of its own.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

#include <tuple>

#include "updater/rfc3339.h"

namespace brevora::updater {
namespace {

// A text that does not parse marks the test failed and yields 0.0.0, so the remaining comparisons
// still run.
SemVer v(const char* text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text << ": " << parsed.error();
  return parsed.value_or(SemVer{});
}

TEST(SemVer, PrecedenceFollowsTheRules) {
  // Each entry is lower than the next.
  const char* ordered[] = {
      "0.3.4",      "0.3.5-alpha",  "0.3.5-alpha.1", "0.3.5-alpha.beta",
      "0.3.5-beta", "0.3.5-beta.2", "0.3.5-beta.11", "0.3.5-rc.1",
      "0.3.5",      "0.3.6-0",      "0.3.6",         "0.3.10",
      "0.4.0",      "1.0.0",        "10.0.0",        "18446744073709551615.0.0"};
  // The 16 entries give 15 neighbouring pairs, each compared both ways. beta.2 before beta.11
  // needs numeric identifiers compared as numbers, since as text 11 would come first.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(v(ordered[i]), v(ordered[i + 1])) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(v(ordered[i + 1]), v(ordered[i]));
  }
}

TEST(SemVer, BuildMetadataDoesNotCount) {
  EXPECT_EQ(v("0.3.5+build.7"), v("0.3.5"));
  EXPECT_EQ(v("0.3.5-rc.1+a"), v("0.3.5-rc.1+b"));
  // Parsing keeps the build text although equality ignores it.
  EXPECT_EQ(v("0.3.5+build.7").build, "build.7");
}

class SemVerInvalid : public ::testing::TestWithParam<const char*> {};
TEST_P(SemVerInvalid, IsRefusedWithAReason) {
  auto parsed = parse_semver(GetParam());
  ASSERT_FALSE(parsed) << GetParam();
  EXPECT_FALSE(parsed.error().empty());
}
// 18446744073709551616 is 2^64, one more than the major field can hold, so it must be refused
// rather than wrap to 0.
INSTANTIATE_TEST_SUITE_P(Cases, SemVerInvalid,
                         ::testing::Values("", "0.3", "0.3.5.1", "v0.3.5", "01.3.5", "0.3.5-",
                                           "0.3.5-01", "0.3.5-a..b", "0.3.5+", "0.3.5-b_1",
                                           " 0.3.5", "0.3.x", "-1.0.0",
                                           "18446744073709551616.0.0"));

class Rfc3339 : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};
TEST_P(Rfc3339, ChecksTheDateTime) {
  const auto [text, valid] = GetParam();
  auto result = check_rfc3339(text);
  EXPECT_EQ(static_cast<bool>(result), valid) << text;
  if (!result) {
    EXPECT_FALSE(result.error().empty());
  }
}
// A leap second, 23:59:60, is accepted while hour 24 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rfc3339,
    ::testing::Values(
        std::tuple{"2026-12-15T10:00:00Z", true},
        std::tuple{"2026-12-15T10:00:00.123456+02:00", true},
        std::tuple{"2026-12-15t10:00:00z", true}, std::tuple{"2024-02-29T00:00:00-05:30", true},
        std::tuple{"2016-12-31T23:59:60Z", true},
        std::tuple{"2026-02-29T00:00:00Z", false},  // not a leap year
        std::tuple{"2026-13-01T00:00:00Z", false}, std::tuple{"2026-04-31T00:00:00Z", false},
        std::tuple{"2026-12-15 10:00:00Z", false}, std::tuple{"2026-12-15T24:00:00Z", false},
        std::tuple{"2026-12-15T10:00:00", false},  // no offset
        std::tuple{"2026-12-15T10:00:00+0200", false}, std::tuple{"2026-12-15T10:00:00.Z", false},
        std::tuple{"2026-12-15", false}, std::tuple{"yesterday", false},
        std::tuple{"2026-12-15T10:00:00Z trailing", false}));

}  // namespace
}  // namespace brevora::updater
