#pragma once
// Test helper: dispatches a command and runs the default main context until it answers.

#include <glib.h>

#include <optional>

#include "lib/command_router.h"

namespace brevora::services::testing {

inline std::optional<CommandResult> call(const CommandRouter& router, std::string_view name,
                                         const Json& args = Json::object(),
                                         const std::string& window = "main",
                                         int timeout_ms = 10000) {
  std::optional<CommandResult> out;
  router.dispatch(name, args, CallContext{window}, [&out](CommandResult r) { out = std::move(r); });
  const gint64 until = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  while (!out && g_get_monotonic_time() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      g_usleep(1000);
    }
  }
  return out;
}

}  // namespace brevora::services::testing
