/*
 * Fetches a URL into memory with the caller's authorization header, provided the URL starts with
 * an allowed prefix. The prefix test comes first, before a client is taken, and the same test is
 * applied to each redirect. The response head then decides whether the body is collected, and each
 * failure returns a text naming the phase it came from.
 */
#include "fetchbytes/fetch_bytes.h"

#include <chrono>

#include "brevora/build_config.h"
#include "lib/destinations.h"

namespace brevora::fetchbytes {

namespace {
constexpr std::chrono::seconds kOverallTimeout{60};
}

std::string authority_of(std::string_view url) {
  const auto start = url.find("://");
  if (start == std::string_view::npos) {
    return {};
  }
  const std::string_view rest = url.substr(start + 3);
  return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

std::vector<std::string> default_prefixes() {
  return {"https://" + authority_of(config::kApiBaseUrl) + "/",
          "https://" + authority_of(config::kMcpUrl) + "/", config::dev_api_origin() + "/"};
}

// An empty prefix list refuses every URL.
bool is_allowed(std::string_view url, const std::vector<std::string>& prefixes) {
  for (const auto& prefix : prefixes) {
    if (url.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

FetchBytes::FetchBytes(std::vector<std::string> prefixes, ClientSource source)
    : prefixes_(std::move(prefixes)), source_(std::move(source)) {}

// Asks the source on each call and stores nothing here; reuse of one client is up to the source.
Result<std::shared_ptr<http::Client>> FetchBytes::client() const {
  auto made = source_();
  if (!made) {
    return fail("fetch_bytes: client: " + made.error());
  }
  return made;
}

Result<std::string> FetchBytes::fetch(std::string_view url, std::string_view authorization) const {
  if (!is_allowed(url, prefixes_)) {
    return fail("fetch_bytes: url not in the allowlist: " + std::string(url));
  }
  auto shared = client();
  if (!shared) {
    return fail(shared.error());
  }
  http::Request request;
  request.url = std::string(url);
  request.headers = {{"Authorization", std::string(authorization)}};
  request.timeout = kOverallTimeout;
  // A redirect is one more destination: it must pass the same prefixes.
  request.allow_redirect = [this](std::string_view hop) { return is_allowed(hop, prefixes_); };

  std::string body;
  http::Sink sink;
  sink.on_head = [&body](const http::Head& head) {
    if (head.status < 200 || head.status > 299) {
      // Stopping here still yields a head from stream(), so the status check below can name the
      // code.
      return false;  // the body of a failed request is never read
    }
    http::reserve_body(body, head.content_length);
    return true;
  };
  sink.on_data = [&body](std::string_view chunk) {
    body.append(chunk);
    return true;
  };
  auto head = (*shared)->stream(request, sink);
  if (!head) {
    const auto& error = head.error();
    // Whether a head had arrived tells a failure in the body from one before any answer.
    return fail((error.head_received ? "fetch_bytes: body: " : "fetch_bytes: request: ") +
                error.message);
  }
  if (head->status < 200 || head->status > 299) {
    return fail("fetch_bytes: HTTP " + std::to_string(head->status));
  }
  return body;
}

void register_fetch_bytes_commands(CommandRouter& router,
                                   const std::shared_ptr<const FetchBytes>& fetcher) {
  // The lambda holds its own shared_ptr, so the fetcher lives as long as the registered command.
  router.add_async("fetch_bytes", {{"url", ArgType::Text}, {"authorization", ArgType::Text}},
                   [fetcher](const Json& args, const CallContext&) -> CommandResult {
                     auto body =
                         fetcher->fetch(args.at("url").get_ref<const std::string&>(),
                                        args.at("authorization").get_ref<const std::string&>());
                     if (!body) {
                       return fail(body.error());
                     }
                     return CommandValue{Bytes{std::move(*body)}};
                   });
}

}  // namespace brevora::fetchbytes
