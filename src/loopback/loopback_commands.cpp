#include "loopback/loopback_commands.h"

#include <exception>
#include <mutex>
#include <utility>

#include "loopback/callback_request.h"

namespace brevora::loopback {

Json to_json(const LoopbackHandle& handle) {
  return Json{{"redirectUri", handle.redirect_uri}, {"port", handle.port}};
}

Result<LoopbackHandle> start_oauth_listener(SignInSlot& slot) {
  auto server = LoopbackServer::bind();
  if (!server) {
    return fail(server.error());
  }
  LoopbackHandle handle{redirect_uri(server->port()), server->port()};
  const std::lock_guard lock(slot.mutex);
  slot.listener.reset();  // an armed listener is replaced; its port closes now
  slot.listener.emplace(std::move(*server));
  return handle;
}

Result<std::string> await_oauth_redirect(SignInSlot& slot, const WaitLimits& limits) {
  std::optional<LoopbackServer> server;
  {
    const std::lock_guard lock(slot.mutex);
    server.swap(slot.listener);
    if (!server) {
      return fail("No sign-in is in progress.");
    }
    // A cancel from before this sign-in is forgotten. Clearing it under the lock (rather than
    // when the wait starts) keeps a cancel that arrives right after the take from being lost.
    forget_cancel();
  }
  try {
    return std::move(*server).wait_for_redirect(limits);
  } catch (const std::exception& e) {
    return fail(std::string("Sign-in was interrupted: ") + e.what());
  }
}

void cancel_oauth_listener(SignInSlot& slot) {
  const std::lock_guard lock(slot.mutex);
  request_cancel();
  slot.listener.reset();
}

void register_loopback_commands(CommandRouter& router, SignInSlot& slot) {
  router.add_async("start_oauth_listener", {},
                   [&slot](const Json&, const CallContext&) -> CommandResult {
                     auto handle = start_oauth_listener(slot);
                     if (!handle) {
                       return fail(handle.error());
                     }
                     return CommandValue{to_json(*handle)};
                   });
  router.add_async("await_oauth_redirect", {},
                   [&slot](const Json&, const CallContext&) -> CommandResult {
                     auto url = await_oauth_redirect(slot);
                     if (!url) {
                       return fail(url.error());
                     }
                     return CommandValue{Json(std::move(*url))};
                   });
  router.add_async("cancel_oauth_listener", {},
                   [&slot](const Json&, const CallContext&) -> CommandResult {
                     cancel_oauth_listener(slot);
                     return null_result();
                   });
}

}  // namespace brevora::loopback
