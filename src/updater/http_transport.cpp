#include "updater/http_transport.h"

#include <algorithm>
#include <chrono>

namespace brevora::updater {
namespace {

using namespace std::chrono_literals;

// A manifest is a few hundred bytes; anything near this is not one.
constexpr std::size_t kManifestLimit = 4u << 20;

using Destinations = UpdateTransport::Destinations;

bool reaches_destination(std::string_view hop, const Destinations& allowed) {
  const auto origin = http::origin_of(hop);
  return origin && std::ranges::any_of(allowed, [&](const std::string& url) {
           return http::origin_of(url) == origin;
         });
}

class HttpTransport final : public UpdateTransport {
 public:
  explicit HttpTransport(std::shared_ptr<http::Client> client) : client_(std::move(client)) {}

  Result<Answer> get(const std::string& url, const Destinations& allowed) override {
    auto client = this->client();
    if (!client) {
      return fail(client.error());
    }
    http::Request request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}};
    request.timeout = 30s;
    request.decompress = true;
    request.allow_redirect = [allowed](std::string_view hop) {
      return reaches_destination(hop, allowed);
    };
    Answer answer;
    bool too_large = false;
    http::Sink sink;
    sink.on_data = [&](std::string_view chunk) {
      if (answer.body.size() + chunk.size() > kManifestLimit) {
        too_large = true;
        return false;
      }
      answer.body.append(chunk);
      return true;
    };
    auto head = (*client)->stream(request, sink);
    if (too_large) {
      return fail("the update manifest is too large");
    }
    if (!head) {
      return fail(describe(url, head.error()));
    }
    answer.status = head->status;
    return answer;
  }

  Result<long> download(const std::string& url, const Destinations& allowed,
                        const Sink& sink) override {
    auto client = this->client();
    if (!client) {
      return fail(client.error());
    }
    http::Request request;
    request.url = url;
    request.connect_timeout = 30s;
    request.timeout = 30min;
    // A package asked for over https is never fetched over plain http.
    request.allow_redirect = [allowed, https = url.starts_with("https://")](std::string_view hop) {
      return (!https || hop.starts_with("https://")) && reaches_destination(hop, allowed);
    };
    std::optional<std::string> sink_error;
    http::Sink http_sink;
    http_sink.on_head = [&](const http::Head& head) {
      if (head.status < 200 || head.status > 299) {
        return false;
      }
      if (auto ok = sink.started(head.content_length); !ok) {
        sink_error = ok.error();
        return false;
      }
      return true;
    };
    http_sink.on_data = [&](std::string_view chunk) {
      if (auto ok = sink.chunk(chunk); !ok) {
        sink_error = ok.error();
        return false;
      }
      return true;
    };
    http_sink.on_tick = [&] {
      if (sink.tick) {
        sink.tick();
      }
    };
    auto head = (*client)->stream(request, http_sink);
    if (sink_error) {
      return fail(*sink_error);
    }
    if (!head) {
      return fail(describe(url, head.error()));
    }
    return head->status;
  }

 private:
  Result<std::shared_ptr<http::Client>> client() {
    if (client_) {
      return client_;
    }
    return http::Client::shared();
  }

  // Worded so that the interface recognises connection trouble ("sending request", "network").
  static std::string describe(const std::string& url, const http::Error& error) {
    if (error.message.starts_with(http::kRedirectRefused)) {
      return "the update server redirected " + url + " to " +
             error.message.substr(http::kRedirectRefused.size()) +
             ", which is not an update destination; nothing was fetched from there";
    }
    if (error.head_received) {
      return "network error while receiving " + url + ": " + error.message;
    }
    return "error sending request for url (" + url + "): " + error.message;
  }

  std::shared_ptr<http::Client> client_;
};

}  // namespace

std::shared_ptr<UpdateTransport> make_http_transport(std::shared_ptr<http::Client> client) {
  return std::make_shared<HttpTransport>(std::move(client));
}

}  // namespace brevora::updater
