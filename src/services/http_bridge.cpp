#include "services/http_bridge.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "lib/task_runtime.h"

namespace brevora::services {

namespace {

// A page that never cancels must not hold a worker forever.
constexpr std::chrono::minutes kOverallLimit{5};
constexpr std::chrono::seconds kConnectLimit{30};
constexpr std::size_t kMaxEarlyCancels = 256;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return g_ascii_tolower(x) == g_ascii_tolower(y);
         });
}

// Headers the page's own fetch may not set either; the connection decides them.
bool is_forbidden_header(std::string_view name) {
  static constexpr std::array kForbidden = {"host",       "content-length", "transfer-encoding",
                                            "connection", "keep-alive",     "upgrade",
                                            "te",         "trailer",        "expect"};
  return std::any_of(kForbidden.begin(), kForbidden.end(),
                     [name](const char* f) { return iequals(name, f); });
}

bool is_token(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return g_ascii_isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
  });
}

Result<std::string> decode_base64(const std::string& text) {
  const bool valid = text.size() % 4 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
                       return g_ascii_isalnum(c) || c == '+' || c == '/' || c == '=';
                     });
  if (!valid) {
    return fail("invalid args `body` for command `http.fetch`: expected Base64 text");
  }
  std::string out((text.size() / 4) * 3, '\0');
  gint state = 0;
  guint save = 0;
  const gsize n = g_base64_decode_step(text.data(), text.size(),
                                       reinterpret_cast<guchar*>(out.data()), &state, &save);
  out.resize(n);
  return out;
}

Result<http::Request> build_request(const Json& args) {
  http::Request req;
  req.method = args.at("method").get<std::string>();
  if (!is_token(req.method)) {
    return fail("invalid args `method` for command `http.fetch`: expected an HTTP method");
  }
  req.url = args.at("url").get<std::string>();
  for (const auto& pair : args.at("headers")) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return fail("invalid args `headers` for command `http.fetch`: expected [name, value] pairs");
    }
    const auto& name = pair[0].get_ref<const std::string&>();
    const auto& value = pair[1].get_ref<const std::string&>();
    if (!is_token(name) || value.find_first_of("\r\n") != std::string::npos) {
      return fail("invalid args `headers` for command `http.fetch`: bad header " + name);
    }
    if (!is_forbidden_header(name)) {
      req.headers.push_back({name, value});
    }
  }
  if (args.contains("body") && !args.at("body").is_null()) {
    if (!args.at("body").is_string()) {
      return fail(mistyped_argument_text("http.fetch", "body", ArgType::Text));
    }
    auto body = decode_base64(args.at("body").get_ref<const std::string&>());
    if (!body) {
      return fail(body.error());
    }
    req.body = std::move(*body);
  }
  req.timeout = kOverallLimit;
  req.connect_timeout = kConnectLimit;
  req.decompress = true;
  return req;
}

// `sameAs`: absent when the page does not ask for the body's digest, otherwise the digest of
// the body it holds for this request ("" when none).
Result<std::optional<std::string>> same_as_argument(const Json& args) {
  if (!args.contains("sameAs") || args.at("sameAs").is_null()) {
    return std::optional<std::string>{};
  }
  if (!args.at("sameAs").is_string()) {
    return fail(mistyped_argument_text("http.fetch", "sameAs", ArgType::Text));
  }
  return std::optional<std::string>{args.at("sameAs").get<std::string>()};
}

// The length and a 64-bit hash: telling a poll's answer from the last one needs no
// cryptographic digest (GLib's SHA-256 takes 40 times longer over a long task list), and the
// service, which writes the body, gains nothing from a collision it could not get by sending the
// old body again.
std::string body_digest(std::string_view body) {
  std::array<char, 16> hex{};
  const auto end = std::to_chars(hex.begin(), hex.end(), std::hash<std::string_view>{}(body), 16);
  return std::to_string(body.size()) + "-" + std::string(hex.begin(), end.ptr);
}

std::string head_line(const http::Head& head, const std::optional<std::string>& digest) {
  Json headers = Json::array();
  for (const auto& h : head.headers) {
    headers.push_back(Json::array({h.name, h.value}));
  }
  Json line{{"status", head.status},
            {"statusText", head.status_text},
            {"url", head.url},
            {"headers", std::move(headers)}};
  if (digest) {
    line["digest"] = *digest;
  }
  // dump() escapes control characters, so the line holds no raw line feed.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

HttpBridge::HttpBridge(std::vector<Origin> allowed, ClientSource source, std::uint64_t max_body)
    : allowed_(std::move(allowed)), source_(std::move(source)), max_body_(max_body) {}

std::size_t HttpBridge::in_flight() const {
  const std::lock_guard lock(mutex_);
  return running_.size();
}

void HttpBridge::fetch(const Json& args, const CallContext& ctx, Reply reply) {
  // Only the cheap checks run here on the main thread; decoding the body and headers (an
  // upload can be megabytes of Base64) happens in the task.
  const std::int64_t rid = args.at("rid").get<std::int64_t>();
  const auto& url = args.at("url").get_ref<const std::string&>();
  if (!bridge_allows(url, allowed_)) {
    reply(fail("http.fetch: url not in the allowlist: " + url));
    return;
  }
  const Key key{ctx.window_label, rid};
  http::CancelToken token;
  {
    const std::lock_guard lock(mutex_);
    if (running_.contains(key)) {
      reply(fail("http.fetch: request id " + std::to_string(rid) + " is already in use"));
      return;
    }
    if (cancelled_early_.erase(key) > 0) {
      reply(fail("http.fetch: cancelled"));
      return;
    }
    running_.emplace(key, token);
  }
  TaskRuntime::shared().spawn([self = shared_from_this(), key, token, args,
                               reply = std::make_shared<Reply>(std::move(reply))]() {
    auto result = self->run(args, token);
    {
      const std::lock_guard lock(self->mutex_);
      self->running_.erase(key);
    }
    (*reply)(std::move(result));
  });
}

CommandResult HttpBridge::run(const Json& args, const http::CancelToken& token) const {
  auto client = source_();
  if (!client) {
    return fail("http.fetch: client: " + client.error());
  }
  auto request = build_request(args);
  if (!request) {
    return fail(request.error());
  }
  auto same_as = same_as_argument(args);
  if (!same_as) {
    return fail(same_as.error());
  }
  request->allow_redirect = [this](std::string_view hop) { return bridge_allows(hop, allowed_); };
  request->max_body = max_body_;
  // Without `sameAs` the head line goes first and the body is appended after it as it comes;
  // with it the line waits for the digest, and `out` holds the body alone until then.
  const bool digest_asked = same_as->has_value();
  std::string out;
  http::Sink sink;
  sink.on_head = [this, &out, digest_asked](const http::Head& head) {
    if (!digest_asked) {
      out = head_line(head, std::nullopt);
    }
    if (head.content_length) {
      // A length over the limit fails later; it must not reserve memory first.
      http::reserve_body(out, std::min(*head.content_length, max_body_));
    }
    return true;
  };
  sink.on_data = [&out](std::string_view chunk) {
    out.append(chunk);
    return true;
  };
  auto head = (*client)->stream(*request, sink, token);
  if (!head) {
    if (head.error().kind == http::Error::Kind::Cancelled) {
      return fail("http.fetch: cancelled");
    }
    return fail("http.fetch: " + head.error().message);
  }
  if (!digest_asked) {
    return CommandValue{Bytes{std::move(out)}};
  }
  // A polled answer the page already holds does not cross again: it hears "304" and the digest.
  auto digest = body_digest(out);
  if (head->status == 200 && digest == **same_as) {
    http::Head unchanged = *head;
    unchanged.status = 304;
    unchanged.status_text = "Not Modified";
    return CommandValue{Bytes{head_line(unchanged, digest)}};
  }
  out.insert(0, head_line(*head, digest));
  return CommandValue{Bytes{std::move(out)}};
}

void HttpBridge::cancel(const CallContext& ctx, std::int64_t rid) {
  const Key key{ctx.window_label, rid};
  const std::lock_guard lock(mutex_);
  if (auto it = running_.find(key); it != running_.end()) {
    it->second.cancel();
    return;
  }
  if (cancelled_early_.size() >= kMaxEarlyCancels) {
    cancelled_early_.erase(cancelled_early_.begin());
  }
  cancelled_early_.insert(key);
}

void register_http_bridge_commands(CommandRouter& router,
                                   const std::shared_ptr<HttpBridge>& bridge) {
  router.add_deferred("http.fetch",
                      {{"rid", ArgType::Integer},
                       {"method", ArgType::Text},
                       {"url", ArgType::Text},
                       {"headers", ArgType::Array}},
                      [bridge](const Json& args, const CallContext& ctx, Reply reply) {
                        bridge->fetch(args, ctx, std::move(reply));
                      });
  router.add_sync("http.cancel", {{"rid", ArgType::Integer}},
                  [bridge](const Json& args, const CallContext& ctx) -> CommandResult {
                    bridge->cancel(ctx, args.at("rid").get<std::int64_t>());
                    return null_result();
                  });
}

}  // namespace brevora::services
