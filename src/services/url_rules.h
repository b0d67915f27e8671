#pragma once
// Destination rules of the HTTP bridge and the external opener: pure functions over URL text.
//
// A URL is parsed strictly (RFC 3986) and compared with each allowed origin on scheme, host and
// port exactly, the scheme and host without regard to ASCII letter case and a missing port
// standing for the scheme's default. Refused outright, before any comparison: user information
// (even empty), backslashes, whitespace and control characters, and a host that is not plain
// ASCII.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::services {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case, IPv6 literals without brackets
  int port = 0;        // explicit, or the scheme's default
  bool operator==(const Origin&) const = default;
};

// The origin of an absolute http(s) URL; nullopt when the text is not one or breaks the rules
// above.
std::optional<Origin> parse_origin(std::string_view url);

// The HTTP bridge: the URL's origin equals one of `allowed` (any path).
bool bridge_allows(std::string_view url, const std::vector<Origin>& allowed);

// The opener: the URL's origin equals one of `allowed` (any path), or it is plain HTTP on any
// port of the host name "localhost".
bool opener_allows(std::string_view url, const std::vector<Origin>& allowed);

// Origins from the build settings, by role: API, MCP and local development API; web app, MCP
// and public site.
std::vector<Origin> bridge_origins();
std::vector<Origin> opener_origins();

}  // namespace brevora::services
