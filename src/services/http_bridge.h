#pragma once
// The HTTP bridge: the interface's every service request goes through here.
//
//   http.fetch {rid, method, url, headers, body?, sameAs?} → raw bytes: one line of JSON
//       {"status","statusText","url","headers":[[name,value],…],"digest"?}, a line feed, then
//       the body bytes exactly as received (decoded from gzip/deflate/br like a browser's
//       fetch). `rid` is chosen by the page (unique among its requests in flight); `headers` is
//       a list of [name, value] pairs; `body`, when present and not null, is the request body in
//       Base64. With `sameAs` (text), the line also holds a digest of the body as `digest`,
//       and a 200 answer whose digest equals `sameAs` comes as status 304 without its body: a
//       polled answer the page already holds does not cross again.
//   http.cancel {rid} → null. Ends that request at once (its fetch fails with
//       "http.fetch: cancelled"); a cancel that arrives before its fetch cancels it on arrival.
//
// Destinations: the URL as given must have the origin of the API, the MCP resource or the
// local development API; anything else fails with "http.fetch: url not in the allowlist: "
// + url and nothing is sent. Every redirect is held to the same rule before it is followed.
//
// Size: an answer's body, once decoded, holds at most kMaxBridgeBody bytes; one byte more ends
// the transfer at once and fails with "http.fetch: the response body is larger than 64 MiB".
//
// Threads: dispatch checks only the destination and the request id; the body and headers are
// decoded on the task runtime.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "http/http_client.h"
#include "lib/command_router.h"
#include "services/url_rules.h"

namespace brevora::services {

// The service's largest answers (a full task list, an issue list with its comments) are a few
// megabytes of JSON; the page holds the whole body at once, twice while it decodes the text. A
// gzip or brotli body can expand a thousandfold, so the decoded size is what is bounded.
inline constexpr std::uint64_t kMaxBridgeBody = std::uint64_t{64} << 20;

class HttpBridge : public std::enable_shared_from_this<HttpBridge> {
 public:
  using ClientSource = std::function<Result<std::shared_ptr<http::Client>>()>;

  explicit HttpBridge(std::vector<Origin> allowed = bridge_origins(),
                      ClientSource source = &http::Client::shared,
                      std::uint64_t max_body = kMaxBridgeBody);

  // Requests now in flight (for tests and diagnostics).
  std::size_t in_flight() const;

 private:
  friend void register_http_bridge_commands(CommandRouter&, const std::shared_ptr<HttpBridge>&);
  using Key = std::pair<std::string, std::int64_t>;  // window label, rid

  void fetch(const Json& args, const CallContext& ctx, Reply reply);
  // The task's part: decode the arguments, send, collect the answer.
  CommandResult run(const Json& args, const http::CancelToken& token) const;
  void cancel(const CallContext& ctx, std::int64_t rid);

  std::vector<Origin> allowed_;
  ClientSource source_;
  std::uint64_t max_body_;
  mutable std::mutex mutex_;
  std::map<Key, http::CancelToken> running_;
  std::set<Key> cancelled_early_;
};

void register_http_bridge_commands(
    CommandRouter& router,
    const std::shared_ptr<HttpBridge>& bridge = std::make_shared<HttpBridge>());

}  // namespace brevora::services
