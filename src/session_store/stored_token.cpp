/*
 * Converts session records between StoredToken and JSON. token_from_json is the single check of a
 * record's shape, used both for records arriving from the page and, through decode_token, for
 * those read back from the store. It reports what is wrong, while decode_token reduces any problem
 * to nullopt.
 */
#include "session_store/stored_token.h"

#include <exception>

#include "lib/json_parse.h"

namespace brevora::session_store {
namespace {

// expires_at is left out because it is a number with a check of its own.
constexpr const char* kTextFields[] = {"access_token", "org_id", "org_name",
                                       "user_id",      "email",  "client_id"};

}  // namespace

Result<StoredToken> token_from_json(const Json& value) {
  if (!value.is_object()) {
    return fail("expected an object");
  }
  // Presence is checked for the whole record before any type, so a missing field is reported ahead
  // of a mistyped one.
  for (const char* field :
       {"access_token", "expires_at", "org_id", "org_name", "user_id", "email", "client_id"}) {
    if (!value.contains(field)) {
      return fail(std::string("missing field `") + field + "`");
    }
  }
  for (const char* field : kTextFields) {
    if (!value.at(field).is_string()) {
      return fail(std::string("invalid type for field `") + field + "`: expected a string");
    }
  }
  // A signed 64-bit integer: unsigned values above its range and fractions are refused.
  const Json& expires = value.at("expires_at");
  // 1.5 fails the first test. 9223372036854775808, one above INT64_MAX, passes it as an unsigned
  // integer and is caught by the second; converted unchecked, it would turn negative.
  if (!expires.is_number_integer() ||
      (expires.is_number_unsigned() &&
       expires.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
    return fail("invalid type for field `expires_at`: expected a signed 64-bit integer");
  }
  return StoredToken{
      value.at("access_token").get<std::string>(), expires.get<std::int64_t>(),
      value.at("org_id").get<std::string>(),       value.at("org_name").get<std::string>(),
      value.at("user_id").get<std::string>(),      value.at("email").get<std::string>(),
      value.at("client_id").get<std::string>()};
}

Result<std::string> encode_token(const StoredToken& token) {
  // dump() throws when a string is not valid UTF-8; the exception becomes a failure that
  // save_token can report.
  try {
    return to_json(token).dump();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

std::optional<StoredToken> decode_token(std::string_view secret) {
  const auto parsed = parse_json(secret);
  if (!parsed) {
    return std::nullopt;
  }
  auto token = token_from_json(*parsed);
  if (!token) {
    return std::nullopt;
  }
  return std::move(*token);
}

Json to_json(const StoredToken& token) {
  // This order is also the order of the stored text. A new field has to be added here and in
  // token_from_json, or it will not survive a save and load.
  return Json{{"access_token", token.access_token},
              {"expires_at", token.expires_at},
              {"org_id", token.org_id},
              {"org_name", token.org_name},
              {"user_id", token.user_id},
              {"email", token.email},
              {"client_id", token.client_id}};
}

}  // namespace brevora::session_store
