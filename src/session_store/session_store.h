#pragma once
// SessionStore: the per-workspace session records and the selected workspace, kept in the
// secure store. It stores and returns what it is given and holds no copy between calls.
// Main thread only (its commands are synchronous). Every operation fails with one line of text
// for the user; no text ever carries a secret.

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "session_store/credential_backend.h"
#include "session_store/stored_token.h"

namespace brevora::session_store {

// The account of the entry that names the selected workspace.
inline constexpr std::string_view kActiveOrgAccount = "active-org";

using BoundBackend = Result<std::unique_ptr<CredentialBackend>>;

class SessionStore {
 public:
  explicit SessionStore(std::unique_ptr<CredentialBackend> backend);
  // No store could be bound at start-up; every operation fails with `cause`.
  static SessionStore unavailable(std::string cause);
  // Binds on a thread of its own so start-up goes on meanwhile (reaching the keyring can mean
  // D-Bus starting its daemon); the first operation waits for it. A failed bind is `unavailable`.
  static SessionStore binding(std::function<BoundBackend()> bind);

  bool available();

  Result<void> save_token(const StoredToken& token);
  // nullopt when nothing is stored or the stored secret is not a whole record.
  Result<std::optional<StoredToken>> load_token(std::string_view org_id);
  Result<void> clear_token(std::string_view org_id);  // a missing item is success
  Result<void> set_active_org(std::string_view org_id);
  Result<std::optional<std::string>> get_active_org();  // exactly as stored
  Result<void> clear_active_org();                      // a missing item is success

 private:
  SessionStore() = default;
  Result<CredentialBackend*> open_entry(std::string_view account);
  void settle();

  std::future<BoundBackend> pending_;
  std::unique_ptr<CredentialBackend> backend_;
  std::string unavailable_cause_;
};

}  // namespace brevora::session_store
