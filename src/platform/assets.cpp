/*
 * Looks up the interface's files in a table linked into the program and unpacks them on request.
 * Lookups return references into that table and leave the bytes compressed; only gunzip() makes a
 * copy.
 */
#include "platform/assets.h"

#include <zlib.h>

#include <array>

#include "platform/assets_table.h"

namespace brevora::platform {

// "/tasks/42?x=1" is cut to "/tasks/42", matches no entry and so gets index.html, which lets the
// page handle its own routes.
const EmbeddedAsset& find_asset(std::string_view request_path) {
  std::string_view path = request_path;
  if (const auto cut = path.find_first_of("?#"); cut != std::string_view::npos) {
    path = path.substr(0, cut);
  }
  if (path.empty() || path == "/") {
    path = "/index.html";
  }
  for (const auto& asset : generated::kAssets) {
    if (asset.path == path) {
      return asset;
    }
  }
  for (const auto& asset : generated::kAssets) {
    if (asset.path == "/index.html") {
      return asset;
    }
  }
  return generated::kAssets.front();  // not reached: the embedding step requires index.html
}

std::optional<std::string> gunzip(std::string_view gzip) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    return std::nullopt;
  }
  std::string out;
  std::array<char, std::size_t{64} * 1024> chunk{};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  int status = Z_OK;
  // Each round hands over up to 64 KiB: 150000 bytes come out as 65536, 65536 and 18928. Truncated
  // input ends the loop with an error status, not Z_STREAM_END.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk.data(), chunk.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    return std::nullopt;
  }
  return out;
}

std::size_t asset_count() { return generated::kAssets.size(); }
const EmbeddedAsset& asset_at(std::size_t index) { return generated::kAssets.at(index); }

}  // namespace brevora::platform
