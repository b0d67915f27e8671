#pragma once
// The local development API origin, as the build set it. Test builds (test hooks on) take
// BREVORA_TEST_DEV_API_ORIGIN instead when it is set, so end-to-end tests can serve it from a
// free port; release builds never read it.

#include <cstdlib>
#include <string>
#include <string_view>

#include "brevora/build_config.h"

namespace brevora::config {

inline std::string dev_api_origin() {
  if constexpr (config::kTestHooks) {
    if (const char* o = std::getenv("BREVORA_TEST_DEV_API_ORIGIN"); o != nullptr && *o != 0) {
      return o;
    }
  }
  return config::kDevApiOrigin;
}

// A configured URL as this process uses it: one on the development origin moves with
// dev_api_origin(), so the page, the bridge and the opener all agree on the service's address.
inline std::string configured_url(std::string_view url) {
  const std::string_view dev = config::kDevApiOrigin;
  if (url.starts_with(dev) && (url.size() == dev.size() || url[dev.size()] == '/')) {
    return dev_api_origin() + std::string(url.substr(dev.size()));
  }
  return std::string(url);
}

}  // namespace brevora::config
