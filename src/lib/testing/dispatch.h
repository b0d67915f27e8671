#pragma once
// Test helpers: run the default main context until something holds, and dispatch a command
// then run the loop until it answers. The calling thread must own the default main context.

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

#include "lib/command_router.h"

namespace brevora::testing {

// Runs the default main context until `done()` holds or `timeout_ms` passes; answers done().
template <class Pred>
bool pump_until(Pred done, int timeout_ms = 5000) {
  const gint64 until = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  while (!done() && g_get_monotonic_time() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      g_usleep(1000);
    }
  }
  return done();
}

// The reply, or nothing when none came within `timeout_ms`.
inline std::optional<CommandResult> call(const CommandRouter& router, std::string_view name,
                                         const Json& args = Json::object(),
                                         const std::string& window = "main",
                                         int timeout_ms = 10000) {
  std::optional<CommandResult> out;
  router.dispatch(name, args, CallContext{window}, [&out](CommandResult r) { out = std::move(r); });
  pump_until([&out] { return out.has_value(); }, timeout_ms);
  return out;
}

}  // namespace brevora::testing
