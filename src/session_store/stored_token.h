#pragma once
// StoredToken: the per-workspace session record, kept as compact JSON in the secure store.

#include <cstdint>
#include <string>

#include "lib/command_router.h"
#include "lib/result.h"

namespace brevora::session_store {

struct StoredToken {
  std::string access_token;
  std::int64_t expires_at = 0;  // milliseconds since the Unix epoch
  std::string org_id;
  std::string org_name;
  std::string user_id;
  std::string email;
  std::string client_id;

  friend bool operator==(const StoredToken&, const StoredToken&) = default;
};

// Reads a record from a JSON value: all seven fields required with their types; unknown fields
// are ignored. The error names the first missing or mistyped field.
Result<StoredToken> token_from_json(const Json& value);

// Compact JSON, fields in declaration order, no white space. Fails only on text that is not
// valid UTF-8.
Result<std::string> encode_token(const StoredToken& token);

// Parses and reads a stored secret; nullopt when it is not a whole record.
std::optional<StoredToken> decode_token(std::string_view secret);

// The record with its fields in declaration order (the order the page receives them in).
Json to_json(const StoredToken& token);

}  // namespace brevora::session_store
