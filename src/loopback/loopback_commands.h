#pragma once
// The sign-in listener's commands: start_oauth_listener, await_oauth_redirect and
// cancel_oauth_listener. All three are asynchronous (task-runtime threads) and serialise on the
// SignInSlot's mutex, held only to take, replace or close the stored listener, never during
// the wait.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/command_router.h"
#include "lib/result.h"
#include "loopback/loopback_server.h"

namespace brevora::loopback {

struct LoopbackHandle {
  std::string redirect_uri;
  std::uint16_t port = 0;
};

Json to_json(const LoopbackHandle& handle);  // {"redirectUri", "port"}, in that order

// The listener slot of the shell: the listener start() bound and await_redirect() has not taken
// yet, and the cancel flag of each wait now running. Dropping it closes a stored listener; it
// must outlive the waits (the shell's state does). Any thread.
class SignInSlot {
 public:
  // Binds a new listener and stores it, closing one stored before.
  Result<LoopbackHandle> start();

  // Takes the stored listener and waits on this thread for the redirect (see
  // wait_for_redirect, `state` included). "No sign-in is in progress." when nothing is stored.
  Result<std::string> await_redirect(const WaitLimits& limits = {},
                                     const std::optional<std::string>& state = std::nullopt);

  // Closes the stored listener and ends the waits now running. Given a port, only the listener
  // on that port: a finished sign-in tidying up after itself leaves a newer one alone.
  void cancel(std::optional<std::uint16_t> port = std::nullopt);

 private:
  struct Wait {
    std::uint16_t port;
    std::shared_ptr<CancelFlag> flag;
  };
  std::mutex mutex_;
  std::optional<LoopbackServer> stored_;
  std::vector<Wait> waits_;
};

// await_oauth_redirect takes an optional `state` (the sign-in's) and then ends only on a callback
// carrying it; cancel_oauth_listener takes an optional `port` (the handle's) to cancel only that
// sign-in.
void register_loopback_commands(CommandRouter& router, SignInSlot& listener);

}  // namespace brevora::loopback
