#pragma once
// fetch_bytes: an authenticated GET of a service resource, answered as raw bytes. Only URLs that
// begin, byte for byte, with one of three prefixes are fetched; nothing else is ever sent, and a
// redirect is followed only to a URL that passes the same test.
//
// Threads: fetch() blocks; the command runs it on the task runtime.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.h"
#include "lib/command_router.h"
#include "lib/result.h"

namespace brevora::fetchbytes {

// "https://" + API host + "/", "https://" + MCP host + "/", the development origin + "/".
std::vector<std::string> default_prefixes();

// The authority of an absolute URL ("https://h:1/p" → "h:1"); empty when there is none.
std::string authority_of(std::string_view url);

// Case-sensitive, byte-for-byte prefix test on the text as given; no parsing.
bool is_allowed(std::string_view url, const std::vector<std::string>& prefixes);

class FetchBytes {
 public:
  using ClientSource = std::function<Result<std::shared_ptr<http::Client>>()>;

  // The process-wide client by default, taken on the first call that passes the allowlist.
  explicit FetchBytes(std::vector<std::string> prefixes = default_prefixes(),
                      ClientSource source = &http::Client::shared);

  // The body, or one of the texts "fetch_bytes: url not in the allowlist: <url>",
  // "fetch_bytes: client: …", "fetch_bytes: request: …", "fetch_bytes: HTTP <status>",
  // "fetch_bytes: body: …".
  Result<std::string> fetch(std::string_view url, std::string_view authorization) const;

  // The client, created on first use; "fetch_bytes: client: " + cause on failure.
  Result<std::shared_ptr<http::Client>> client() const;

 private:
  std::vector<std::string> prefixes_;
  ClientSource source_;
};

// Registers `fetch_bytes` (asynchronous; url, authorization → raw bytes).
void register_fetch_bytes_commands(
    CommandRouter& router,
    const std::shared_ptr<const FetchBytes>& fetcher = std::make_shared<const FetchBytes>());

}  // namespace brevora::fetchbytes
