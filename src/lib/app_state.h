#pragma once
// AppState: the one record of shared shell state, created once in run() and handed by
// reference to every command that needs it. Dropping it closes a stored sign-in listener
// (LoopbackServer owns its socket).

#include <mutex>
#include <optional>
#include <string>

#include "loopback/loopback_server.h"

namespace brevora {

struct AppState {
  // The listener that start_oauth_listener bound and await_oauth_redirect has not taken yet.
  std::mutex sign_in_mutex;
  std::optional<loopback::LoopbackServer> sign_in_listener;

  // The accelerator text that failed to register at start-up; empty while the hotkey works.
  std::mutex hotkey_mutex;
  std::optional<std::string> hotkey_failure;
};

}  // namespace brevora
