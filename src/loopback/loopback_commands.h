#pragma once
// The sign-in listener's commands: start_oauth_listener, await_oauth_redirect and
// cancel_oauth_listener. All three are asynchronous (task-runtime threads) and serialise on
// SignInSlot::mutex, held only to take, replace or close the stored listener, never during the
// wait.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "lib/command_router.h"
#include "lib/result.h"
#include "loopback/loopback_server.h"

namespace brevora::loopback {

struct LoopbackHandle {
  std::string redirect_uri;
  std::uint16_t port = 0;
};

Json to_json(const LoopbackHandle& handle);  // {"redirectUri", "port"}

// The listener that start_oauth_listener bound and await_oauth_redirect has not taken yet.
// Dropping the slot closes a stored listener.
struct SignInSlot {
  std::mutex mutex;
  std::optional<LoopbackServer> listener;
};

// Binds a new listener and stores it in the slot, closing one stored before.
Result<LoopbackHandle> start_oauth_listener(SignInSlot& slot);

// Takes the stored listener and waits on this thread for the redirect (see wait_for_redirect).
// "No sign-in is in progress." when nothing is stored.
Result<std::string> await_oauth_redirect(SignInSlot& slot, const WaitLimits& limits = {});

// Asks a running wait to end and closes a stored listener. Never fails.
void cancel_oauth_listener(SignInSlot& slot);

// `slot` must outlive the router.
void register_loopback_commands(CommandRouter& router, SignInSlot& slot);

}  // namespace brevora::loopback
