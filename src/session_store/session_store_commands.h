#pragma once
// The secure store's six synchronous commands and its start-up binding.

#include "lib/command_router.h"
#include "session_store/session_store.h"

namespace brevora::session_store {

// The first start-up step: binds the Secret Service in the background (the store's first
// operation waits for it). When it cannot be reached, writes
// "secure store unavailable: Could not open the Keychain: <cause>" to standard error and
// answers a store whose every command fails with "Could not open the secure store: <cause>".
// The app starts either way.
SessionStore bind_session_store();

// save_token, load_token, clear_token, set_active_org, get_active_org, clear_active_org.
// `store` must outlive the router.
void register_session_store_commands(CommandRouter& router, SessionStore& store);

}  // namespace brevora::session_store
