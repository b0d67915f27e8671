#include "services/url_rules.h"

#include <glib.h>

#include <memory>

#include "brevora/build_config.h"
#include "lib/destinations.h"

namespace brevora::services {

namespace {

struct UriUnref {
  void operator()(GUri* p) const noexcept { g_uri_unref(p); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool has_forbidden_character(std::string_view url) {
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == '\\') {
      return true;
    }
  }
  return false;
}

bool is_plain_host(std::string_view host) {
  if (host.empty()) {
    return false;
  }
  for (const char c : host) {
    const auto u = static_cast<unsigned char>(c);
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':';  // ':' only inside IPv6 literals
    if (!ok || u >= 0x80) {
      return false;
    }
  }
  return true;
}

// The authority as written: after "scheme://", up to the path, query or fragment.
std::optional<std::string_view> raw_authority(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view rest = url.substr(sep + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

std::optional<Origin> parse_origin(std::string_view url) {
  if (has_forbidden_character(url)) {
    return std::nullopt;
  }
  // The parser would decode "%2E" in a host; a host must match as written.
  const auto authority = raw_authority(url);
  if (!authority || authority->find_first_of("%@") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string text(url);
  // ENCODED: percent-encoding stays as written, so an encoded host never matches a plain one.
  UriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri) {
    return std::nullopt;
  }
  if (g_uri_get_userinfo(uri.get()) != nullptr) {
    return std::nullopt;
  }
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if (scheme == nullptr || host == nullptr || !is_plain_host(host)) {
    return std::nullopt;
  }
  Origin origin{lower_ascii(scheme), lower_ascii(host), g_uri_get_port(uri.get())};
  if (origin.scheme != "http" && origin.scheme != "https") {
    return std::nullopt;
  }
  if (origin.port == -1) {
    origin.port = origin.scheme == "https" ? 443 : 80;
  }
  return origin;
}

bool bridge_allows(std::string_view url, const std::vector<Origin>& allowed) {
  const auto origin = parse_origin(url);
  if (!origin) {
    return false;
  }
  for (const auto& o : allowed) {
    if (*origin == o) {
      return true;
    }
  }
  return false;
}

bool opener_allows(std::string_view url, const std::vector<Origin>& allowed) {
  const auto origin = parse_origin(url);
  if (!origin) {
    return false;
  }
  if (origin->scheme == "http" && origin->host == "localhost") {
    return true;
  }
  return bridge_allows(url, allowed);
}

namespace {
std::vector<Origin> origins_of(std::initializer_list<const char*> urls) {
  std::vector<Origin> out;
  for (const char* url : urls) {
    if (auto o = parse_origin(config::configured_url(url))) {
      out.push_back(std::move(*o));
    }
  }
  return out;
}
}  // namespace

std::vector<Origin> bridge_origins() {
  return origins_of({config::kApiBaseUrl, config::kMcpUrl, config::kDevApiOrigin});
}

std::vector<Origin> opener_origins() {
  return origins_of({config::kWebOrigin, config::kMcpUrl, config::kSiteOrigin});
}

}  // namespace brevora::services
