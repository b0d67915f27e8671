#pragma once
// The sign-in listener's commands: start_oauth_listener, await_oauth_redirect and
// cancel_oauth_listener. All three are asynchronous (task-runtime threads) and serialise on
// AppState::sign_in_mutex, held only to take, replace or close the stored listener, never
// during the wait.

#include <cstdint>
#include <string>

#include "lib/app_state.h"
#include "lib/command_router.h"
#include "lib/result.h"
#include "loopback/loopback_server.h"

namespace brevora::loopback {

struct LoopbackHandle {
  std::string redirect_uri;
  std::uint16_t port = 0;
};

Json to_json(const LoopbackHandle& handle);  // {"redirectUri", "port"}

// Binds a new listener and stores it in AppState, closing one stored before.
Result<LoopbackHandle> start_oauth_listener(AppState& state);

// Takes the stored listener and waits on this thread for the redirect (see wait_for_redirect).
// "No sign-in is in progress." when nothing is stored.
Result<std::string> await_oauth_redirect(AppState& state, const WaitLimits& limits = {});

// Asks a running wait to end and closes a stored listener. Never fails.
void cancel_oauth_listener(AppState& state);

void register_loopback_commands(CommandRouter& router, AppState& state);

}  // namespace brevora::loopback
