#pragma once
// Where session entries live: secrets addressed by account name under the service
// "com.brevora.tasks". Errors are the display text of the store's own error ("cause").
// Called on the main thread, one call at a time.

#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace brevora::session_store {

inline constexpr std::string_view kService = "com.brevora.tasks";

class CredentialBackend {
 public:
  virtual ~CredentialBackend() = default;
  // The secret of `account`, or nullopt when there is no such item.
  virtual Result<std::optional<std::string>> read(std::string_view account) = 0;
  // Creates the item or replaces the secret of an existing one.
  virtual Result<void> write(std::string_view account, std::string_view secret) = 0;
  // Deletes the item; a missing item is success.
  virtual Result<void> remove(std::string_view account) = 0;
};

}  // namespace brevora::session_store
