/*
 * Keeps secrets in a plain map and counts the calls made on it. Tests reach into the public
 * members to plant items, set failures and check what the store did.
 */
#pragma once
// A CredentialBackend held in memory, for tests of the store's rules. Each operation can be
// told to fail with a given cause.

#include <map>
#include <optional>
#include <string>

#include "session_store/credential_backend.h"

namespace brevora::session_store {

class MemoryBackend final : public CredentialBackend {
 public:
  Result<std::optional<std::string>> read(std::string_view account) override {
    // Counted before the error check, so failed attempts count too and zero means the backend was
    // not called.
    ++reads;
    if (read_error) {
      return fail(*read_error);
    }
    const auto it = items.find(std::string(account));
    if (it == items.end()) {
      // A missing item is a success holding nullopt, which callers must tell apart from a failure.
      return std::optional<std::string>();
    }
    return std::optional<std::string>(it->second);
  }
  Result<void> write(std::string_view account, std::string_view secret) override {
    ++writes;
    if (write_error) {
      return fail(*write_error);
    }
    items[std::string(account)] = std::string(secret);
    return {};
  }
  Result<void> remove(std::string_view account) override {
    ++removes;
    if (remove_error) {
      return fail(*remove_error);
    }
    // Erasing an absent key does nothing, so removal succeeds either way.
    items.erase(std::string(account));
    return {};
  }

  std::map<std::string, std::string> items;
  // While one of these causes is set, every call of its kind fails and leaves items untouched.
  std::optional<std::string> read_error;
  std::optional<std::string> write_error;
  std::optional<std::string> remove_error;
  int reads = 0;
  int writes = 0;
  int removes = 0;
};

}  // namespace brevora::session_store
