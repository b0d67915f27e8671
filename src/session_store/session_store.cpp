/*
 * Turns operations on sessions and on the selected organization into reads, writes and removals of
 * named entries in a credential backend. Each of them goes through open_entry, which first lets
 * settle collect a background bind and then hands out the backend or an error text. A session is
 * stored as encoded JSON under its org_id, the selection as bare text under kActiveOrgAccount.
 * Failures from the backend get a prefix naming the operation that failed.
 */
#include "session_store/session_store.h"

#include <glib.h>

#include <utility>

#include "lib/log.h"

namespace brevora::session_store {

SessionStore::SessionStore(std::unique_ptr<CredentialBackend> backend)
    : backend_(std::move(backend)) {}

SessionStore SessionStore::unavailable(std::string cause) {
  SessionStore store;
  store.unavailable_cause_ = std::move(cause);
  return store;
}

SessionStore SessionStore::binding(std::function<BoundBackend()> bind) {
  SessionStore store;
  // The async policy starts the bind right away on another thread; the default policy could put it
  // off until the first get().
  store.pending_ = std::async(std::launch::async, std::move(bind));
  return store;
}

void SessionStore::settle() {
  // get() below leaves the future invalid, so the result is taken once and later calls return here
  // at once. Stores made without a bind also leave here.
  if (!pending_.valid()) {
    return;
  }
  BoundBackend bound = pending_.get();
  if (bound) {
    backend_ = std::move(*bound);
  } else {
    unavailable_cause_ = std::move(bound.error());
  }
}

bool SessionStore::available() {
  settle();
  return backend_ != nullptr;
}

Result<CredentialBackend*> SessionStore::open_entry(std::string_view account) {
  settle();
  if (!backend_) {
    return fail("Could not open the secure store: " + unavailable_cause_);
  }
  if (account.empty()) {
    return fail("Could not open the secure store: the account name is empty");
  }
  // The pointer is borrowed for the current call; the store keeps ownership.
  return backend_.get();
}

Result<void> SessionStore::save_token(const StoredToken& token) {
  // Encoding comes first, so a record that cannot be encoded fails without waiting for the bind or
  // touching the backend.
  auto json = encode_token(token);
  if (!json) {
    return fail("Could not encode the session: " + json.error());
  }
  auto entry = open_entry(token.org_id);
  if (!entry) {
    return fail(entry.error());
  }
  if (auto ok = (*entry)->write(token.org_id, *json); !ok) {
    return fail("Could not save the session securely: " + ok.error());
  }
  return {};
}

Result<std::optional<StoredToken>> SessionStore::load_token(std::string_view org_id) {
  auto entry = open_entry(org_id);
  if (!entry) {
    return fail(entry.error());
  }
  auto secret = (*entry)->read(org_id);
  if (!secret) {
    return fail("Could not read the secure store: " + secret.error());
  }
  // The Result has already been checked; an empty optional inside it means that no item exists for
  // this org_id.
  if (!*secret) {
    return std::optional<StoredToken>();
  }
  // A damaged record reads as no session; it stays until the next save replaces it.
  return decode_token(**secret);
}

Result<void> SessionStore::clear_token(std::string_view org_id) {
  auto entry = open_entry(org_id);
  if (!entry) {
    return fail(entry.error());
  }
  if (auto ok = (*entry)->remove(org_id); !ok) {
    return fail("Could not clear the session: " + ok.error());
  }
  return {};
}

Result<void> SessionStore::set_active_org(std::string_view org_id) {
  auto entry = open_entry(kActiveOrgAccount);
  if (!entry) {
    return fail(entry.error());
  }
  if (auto ok = (*entry)->write(kActiveOrgAccount, org_id); !ok) {
    return fail("Could not remember the selected organization: " + ok.error());
  }
  return {};
}

Result<std::optional<std::string>> SessionStore::get_active_org() {
  auto entry = open_entry(kActiveOrgAccount);
  if (!entry) {
    return fail(entry.error());
  }
  auto secret = (*entry)->read(kActiveOrgAccount);
  if (!secret) {
    return fail("Could not read the selected organization: " + secret.error());
  }
  // Any program of the user can write this item; bytes that are not text are a damaged entry,
  // read as none (the next sign-in replaces it), like a damaged session.
  if (!*secret) {
    return std::optional<std::string>{};
  }
  std::string text = std::move(**secret);
  // The length is passed explicitly, so the whole string is checked and an embedded zero byte
  // makes it invalid too.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    log_line("the selected organization in the secure store is not text; ignoring it");
    return std::optional<std::string>{};
  }
  return std::optional<std::string>{std::move(text)};
}

Result<void> SessionStore::clear_active_org() {
  auto entry = open_entry(kActiveOrgAccount);
  if (!entry) {
    return fail(entry.error());
  }
  if (auto ok = (*entry)->remove(kActiveOrgAccount); !ok) {
    return fail("Could not clear the selected organization: " + ok.error());
  }
  return {};
}

}  // namespace brevora::session_store
