#pragma once
// The secure store on Linux: the Secret Service (GNOME Keyring, KWallet, ...) through
// libsecret. Items carry the attributes service = "com.brevora.tasks" and account, live in the
// default collection, and are matched by those two attributes only, so later versions keep
// reading them. Blocking D-Bus calls; main thread, one at a time.

#include <memory>

#include "session_store/credential_backend.h"

namespace brevora::session_store {

class LibsecretBackend final : public CredentialBackend {
 public:
  // Connects to the Secret Service on the session bus and opens a session with it; the error
  // is the service's own text.
  static Result<std::unique_ptr<LibsecretBackend>> connect();
  // Call on the main thread before connect() runs on another: GLib registers types on first
  // use, and two threads registering D-Bus types at once can deadlock. Makes the session bus
  // connection and the service's class here; the holder keeps the bus open until connect() has
  // its own reference.
  static std::shared_ptr<void> prepare_connect();
  ~LibsecretBackend() override;
  LibsecretBackend(const LibsecretBackend&) = delete;
  LibsecretBackend& operator=(const LibsecretBackend&) = delete;

  Result<std::optional<std::string>> read(std::string_view account) override;
  Result<void> write(std::string_view account, std::string_view secret) override;
  Result<void> remove(std::string_view account) override;

 private:
  struct Impl;
  explicit LibsecretBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brevora::session_store
