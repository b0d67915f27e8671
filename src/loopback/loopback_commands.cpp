/*
 * Connects the three sign-in commands to a slot that stores at most one bound listener. start()
 * stores it, await_redirect() moves it out and blocks its thread on it, and cancel() reaches a
 * sign-in in either place: the stored listener is closed, a running wait has its flag raised.
 * Since a wait owns its listener, a new start can store another one meanwhile. The mutex guards
 * stored_ and waits_ and is free during the wait, or cancel() could not get in.
 */
#include "loopback/loopback_commands.h"

#include <algorithm>
#include <exception>

#include "loopback/callback_request.h"

namespace brevora::loopback {

Json to_json(const LoopbackHandle& handle) {
  Json out = Json::object();
  out["redirectUri"] = handle.redirect_uri;
  out["port"] = handle.port;
  return out;
}

Result<LoopbackHandle> SignInSlot::start() {
  // Bound before the lock is taken and before the old listener is touched, so a failed bind leaves
  // a stored one armed.
  auto server = LoopbackServer::bind();
  if (!server) {
    return fail(server.error());
  }
  LoopbackHandle handle{redirect_uri(server->port()), server->port()};
  const std::lock_guard lock(mutex_);
  stored_.reset();  // an armed listener is replaced; its port closes now
  stored_.emplace(std::move(*server));
  return handle;
}

Result<std::string> SignInSlot::await_redirect(const WaitLimits& limits,
                                               const std::optional<std::string>& state) {
  std::optional<LoopbackServer> server;
  // A fresh flag per wait: a cancel from before this sign-in cannot end it. Registering it in
  // the same step as the take keeps a cancel that arrives right after from being lost.
  auto flag = std::make_shared<CancelFlag>();
  std::uint16_t port = 0;
  {
    const std::lock_guard lock(mutex_);
    // The swap empties the slot, so of two awaits after one start the second finds nothing and
    // fails at once.
    server.swap(stored_);
    if (!server) {
      return fail("No sign-in is in progress.");
    }
    port = server->port();
    waits_.push_back(Wait{port, flag});
  }
  Result<std::string> result = fail(std::string("Sign-in was interrupted"));
  // An exception is turned into an error result so that the clean-up below still runs and no
  // finished wait stays in waits_.
  try {
    result = std::move(*server).wait_for_redirect(*flag, limits, state);
  } catch (const std::exception& e) {
    result = fail(std::string("Sign-in was interrupted: ") + e.what());
  }
  const std::lock_guard lock(mutex_);
  // Matched by flag, which is unique to the wait; a port number can be handed out again once it is
  // closed.
  std::erase_if(waits_, [&flag](const Wait& w) { return w.flag == flag; });
  return result;
}

void SignInSlot::cancel(std::optional<std::uint16_t> port) {
  const std::lock_guard lock(mutex_);
  for (const auto& wait : waits_) {
    if (!port || wait.port == *port) {
      // Only signals. The waiting thread ends by itself and removes its own entry.
      wait.flag->raise();
    }
  }
  if (stored_ && (!port || stored_->port() == *port)) {
    stored_.reset();
  }
}

void register_loopback_commands(CommandRouter& router, SignInSlot& listener) {
  // The handlers keep a reference to the slot, so it must outlive their use by the router.
  router.add_async("start_oauth_listener", {},
                   [&listener](const Json&, const CallContext&) -> CommandResult {
                     auto handle = listener.start();
                     if (!handle) {
                       return fail(handle.error());
                     }
                     return CommandValue{to_json(*handle)};
                   });
  router.add_async("await_oauth_redirect", {},
                   [&listener](const Json& args, const CallContext&) -> CommandResult {
                     std::optional<std::string> state;
                     // A missing or non-string state counts as none given, not as an error.
                     if (const auto it = args.find("state"); it != args.end() && it->is_string()) {
                       state = it->get<std::string>();
                     }
                     auto url = listener.await_redirect({}, state);
                     if (!url) {
                       return fail(url.error());
                     }
                     return CommandValue{Json(std::move(*url))};
                   });
  router.add_async("cancel_oauth_listener", {},
                   [&listener](const Json& args, const CallContext&) -> CommandResult {
                     std::optional<std::uint16_t> port;
                     // The range is tested before the conversion to 16 bits, where 114688 would
                     // wrap to 49152. Without a usable port, cancel() applies to every sign-in.
                     if (const auto it = args.find("port");
                         it != args.end() && it->is_number_unsigned() && *it <= 65535U) {
                       port = it->get<std::uint16_t>();
                     }
                     listener.cancel(port);
                     return null_result();
                   });
}

}  // namespace brevora::loopback
