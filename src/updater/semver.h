#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their precedence: a pre-release
// sorts before its release; build metadata does not count.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace brevora::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers
  std::string build;

  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return std::is_eq(*this <=> other); }
};

// Fails with the reason (for "invalid value for `version`: ").
Result<SemVer> parse_semver(std::string_view text);

}  // namespace brevora::updater
