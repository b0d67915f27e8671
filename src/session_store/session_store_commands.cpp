/*
 * Connects the command router to a SessionStore and starts the store's background bind. Each
 * handler takes its arguments from JSON, calls one store operation and turns the outcome into a
 * JSON value, null or an error text. The handlers hold the store by reference, and the first one
 * to reach it may block until the bind has finished.
 */
#include "session_store/session_store_commands.h"

#include <string>
#include <utility>

#include "lib/log.h"
#include "session_store/libsecret_backend.h"

namespace brevora::session_store {
namespace {

CommandResult null_or_error(const Result<void>& done) {
  if (!done) {
    return fail(done.error());
  }
  return null_result();
}

// at() and get() would throw on a missing or non-text argument. The handlers that use this declare
// orgId as ArgType::Text, so the router refuses such calls first; a new caller needs the same
// declaration.
std::string org_id_arg(const Json& args) { return args.at("orgId").get<std::string>(); }

}  // namespace

SessionStore bind_session_store() {
  // The capture is evaluated on the calling thread, before the bind's thread starts, and its
  // result lives as long as the callable. Only the body runs in the background.
  return SessionStore::binding([bus = LibsecretBackend::prepare_connect()]() -> BoundBackend {
    auto backend = LibsecretBackend::connect();
    if (!backend) {
      log_line("secure store unavailable: Could not open the Keychain: " + backend.error());
      return fail(backend.error());
    }
    // Moves the connected backend into a pointer to the base type, which is what the store holds.
    return std::unique_ptr<CredentialBackend>(std::move(*backend));
  });
}

void register_session_store_commands(CommandRouter& router, SessionStore& store) {
  router.add_sync(
      "save_token", {{"token", ArgType::Object}},
      [&store](const Json& args, const CallContext&) -> CommandResult {
        // The whole record is checked before anything is written.
        auto token = token_from_json(args.at("token"));
        if (!token) {
          return fail("invalid args `token` for command `save_token`: " + token.error());
        }
        return null_or_error(store.save_token(*token));
      });
  router.add_sync("load_token", {{"orgId", ArgType::Text}},
                  [&store](const Json& args, const CallContext&) -> CommandResult {
                    auto token = store.load_token(org_id_arg(args));
                    if (!token) {
                      return fail(token.error());
                    }
                    // No stored session and a damaged one both arrive as an empty optional, so the
                    // page gets null for either.
                    return CommandValue{*token ? to_json(**token) : Json(nullptr)};
                  });
  router.add_sync("clear_token", {{"orgId", ArgType::Text}},
                  [&store](const Json& args, const CallContext&) -> CommandResult {
                    return null_or_error(store.clear_token(org_id_arg(args)));
                  });
  router.add_sync("set_active_org", {{"orgId", ArgType::Text}},
                  [&store](const Json& args, const CallContext&) -> CommandResult {
                    return null_or_error(store.set_active_org(org_id_arg(args)));
                  });
  router.add_sync("get_active_org", {}, [&store](const Json&, const CallContext&) -> CommandResult {
    auto org = store.get_active_org();
    if (!org) {
      return fail(org.error());
    }
    return CommandValue{*org ? Json(std::move(**org)) : Json(nullptr)};
  });
  router.add_sync("clear_active_org", {},
                  [&store](const Json&, const CallContext&) -> CommandResult {
                    return null_or_error(store.clear_active_org());
                  });
}

}  // namespace brevora::session_store
