#include "updater/manifest.h"

#include <algorithm>
#include <cctype>

#include "lib/json_parse.h"
#include "updater/rfc3339.h"
#include "updater/semver.h"

namespace brevora::updater {
namespace {

using nlohmann::json;

Result<std::optional<std::string>> optional_text(const json& obj, const char* field) {
  const auto it = obj.find(field);
  if (it == obj.end() || it->is_null()) {
    return std::optional<std::string>{};
  }
  if (!it->is_string()) {
    return fail(std::string("invalid value for `") + field + "`: expected text");
  }
  return std::optional<std::string>{it->get<std::string>()};
}

bool is_http_url(std::string_view url) {
  std::string lower(url.substr(0, 8));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.starts_with("https://") || lower.starts_with("http://");
}

struct Entry {
  std::string url;
  std::string signature;
};

Result<Entry> read_entry(const json& obj, std::string_view where) {
  const auto url = obj.find("url");
  const auto sig = obj.find("signature");
  if (url == obj.end() || sig == obj.end() || !url->is_string() || !sig->is_string()) {
    return fail("invalid value for `" + std::string(where) +
                "`: it needs the text fields `url` and `signature`");
  }
  Entry entry{url->get<std::string>(), sig->get<std::string>()};
  if (!is_http_url(entry.url)) {
    return fail("invalid value for `" + std::string(where) +
                ".url`: only http and https downloads are supported");
  }
  return entry;
}

Result<Entry> pick_platform(const json& manifest) {
  const auto platforms = manifest.find("platforms");
  if (platforms != manifest.end() && !platforms->is_null() && !platforms->is_object()) {
    return fail("invalid value for `platforms`: expected an object");
  }
  if (platforms != manifest.end() && platforms->is_object()) {
    for (const auto key : {kPlatformKey, kBundlePlatformKey}) {
      const auto it = platforms->find(std::string(key));
      if (it == platforms->end()) {
        continue;
      }
      if (!it->is_object()) {
        return fail("invalid value for `platforms." + std::string(key) + "`: expected an object");
      }
      return read_entry(*it, "platforms." + std::string(key));
    }
  }
  if (manifest.contains("url") || manifest.contains("signature")) {
    return read_entry(manifest, "url");
  }
  return fail("the platform `" + std::string(kPlatformKey) +
              "` was not found in the update manifest's `platforms` (nor `" +
              std::string(kBundlePlatformKey) + "`, nor a top-level `url` and `signature`)");
}

}  // namespace

Result<UpdateRelease> parse_manifest(std::string_view body) {
  auto text = parse_json<json>(body);
  if (!text) {
    return fail(text.error() == JsonRefusal::TooDeep
                    ? "the update manifest is " + describe(text.error())
                    : "the update manifest is not valid JSON");
  }
  json manifest = std::move(*text);
  if (!manifest.is_object()) {
    return fail("the update manifest is not a JSON object");
  }
  UpdateRelease release;
  const auto version = manifest.find("version");
  if (version == manifest.end() || !version->is_string()) {
    return fail("invalid value for `version`: expected a semantic version as text");
  }
  if (auto parsed = parse_semver(version->get<std::string>()); !parsed) {
    return fail("invalid value for `version`: " + parsed.error());
  }
  release.version = version->get<std::string>();

  auto notes = optional_text(manifest, "notes");
  if (!notes) {
    return fail(notes.error());
  }
  release.notes = *notes;

  auto pub_date = optional_text(manifest, "pub_date");
  if (!pub_date) {
    return fail(pub_date.error());
  }
  if (*pub_date) {
    if (auto ok = check_rfc3339(**pub_date); !ok) {
      return fail("invalid value for `pub_date`: " + ok.error());
    }
  }
  release.pub_date = *pub_date;

  auto entry = pick_platform(manifest);
  if (!entry) {
    return fail(entry.error());
  }
  release.url = std::move(entry->url);
  release.signature = std::move(entry->signature);
  release.raw = std::move(manifest);
  return release;
}

Result<std::optional<UpdateRelease>> evaluate_manifest_response(long status, std::string_view body,
                                                                std::string_view current_version) {
  if (status == 204) {
    return std::optional<UpdateRelease>{};
  }
  if (status < 200 || status > 299) {
    return fail(std::string(kBadStatusText));
  }
  auto release = parse_manifest(body);
  if (!release) {
    return fail(release.error());
  }
  auto current = parse_semver(current_version);
  if (!current) {
    return fail("the running version is not a semantic version: " + current.error());
  }
  if (*parse_semver(release->version) > *current) {
    return std::optional<UpdateRelease>{std::move(*release)};
  }
  return std::optional<UpdateRelease>{};
}

nlohmann::json release_to_json(const UpdateRelease& release, std::string_view current_version) {
  auto optional = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return json{{"version", release.version},
              {"currentVersion", std::string(current_version)},
              {"date", optional(release.pub_date)},
              {"body", optional(release.notes)},
              {"rawJson", release.raw}};
}

}  // namespace brevora::updater
