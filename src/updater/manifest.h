#pragma once
// The update manifest served at the manifest URL, and the check's rules over the server's answer.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace brevora::updater {

// The entry this build installs: operating system and architecture, or the bundle-specific form.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";
inline constexpr std::string_view kBundlePlatformKey = "linux-x86_64-tar";

inline constexpr std::string_view kBadStatusText =
    "update endpoint did not respond with a successful status code";

struct UpdateRelease {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // Base64 of the .minisig file
  nlohmann::json raw;     // the manifest as received
};

Result<UpdateRelease> parse_manifest(std::string_view body);

// The check over the server's answer: 204 or a version not above `current_version` is no
// update; any other status outside 200-299 fails.
Result<std::optional<UpdateRelease>> evaluate_manifest_response(long status, std::string_view body,
                                                                std::string_view current_version);

// The check's answer for the user interface: null, or the update handle.
nlohmann::json release_to_json(const UpdateRelease& release, std::string_view current_version);

}  // namespace brevora::updater
