#pragma once
// The interface's files, compressed at build time and linked into the executable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora::platform {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-abc.js", …
  std::string_view mime;  // content type sent with it
  std::string_view gzip;  // the gzip-compressed bytes
  std::uint64_t size;     // the uncompressed length
};

// The asset for a request path; a path that is not embedded answers index.html. Query and
// fragment are ignored.
const EmbeddedAsset& find_asset(std::string_view request_path);

// Decompresses an asset's bytes (used by tests and by callers that need the whole text).
std::optional<std::string> gunzip(std::string_view gzip);

// Number of embedded assets and access by index (for tests).
std::size_t asset_count();
const EmbeddedAsset& asset_at(std::size_t index);

}  // namespace brevora::platform
