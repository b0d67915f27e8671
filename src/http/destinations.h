#pragma once
// The local development API origin, as the build set it. Test builds (test hooks on) take
// BREVORA_TEST_DEV_API_ORIGIN instead when it is set, so end-to-end tests can serve it from a
// free port; release builds never read it.

#include <cstdlib>
#include <string>

#include "brevora/build_config.h"

namespace brevora::http {

inline std::string dev_api_origin() {
  if constexpr (config::kTestHooks) {
    if (const char* o = std::getenv("BREVORA_TEST_DEV_API_ORIGIN"); o != nullptr && *o != 0) {
      return o;
    }
  }
  return config::kDevApiOrigin;
}

}  // namespace brevora::http
