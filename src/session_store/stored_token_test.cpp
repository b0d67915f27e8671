/*
 * Pins the text form of the stored session record in both directions: the exact JSON written, the
 * values read back, and the damaged input that is refused. The tests start from one fixed record,
 * either encoding it or turning it to JSON and changing a field before reading it.
 */
#include "session_store/stored_token.h"

#include <gtest/gtest.h>

namespace brevora::session_store {
namespace {

// The quotation marks inside org_name make the encoder escape them.
const StoredToken kToken{"tok-123", 1767225600000,     "org-1",   "Acme \"Ops\"",
                         "user-9",  "ada@example.com", "client-7"};

Json token_json() { return to_json(kToken); }

TEST(StoredToken, EncodesCompactJsonInFieldOrder) {
  EXPECT_EQ(encode_token(kToken).value(),
            R"({"access_token":"tok-123","expires_at":1767225600000,"org_id":"org-1",)"
            R"("org_name":"Acme \"Ops\"","user_id":"user-9","email":"ada@example.com",)"
            R"("client_id":"client-7"})");
}

TEST(StoredToken, RoundTripsIncludingNonAsciiAndExtremeExpiry) {
  // Both ends of the signed 64-bit range must survive as exact integers; a trip through a double
  // would round INT64_MAX.
  for (const std::int64_t expires : {INT64_MIN, std::int64_t{-1}, std::int64_t{0}, INT64_MAX}) {
    StoredToken token = kToken;
    token.expires_at = expires;
    token.org_name = "Zürich 東京 ✓";
    EXPECT_EQ(decode_token(encode_token(token).value()), token);
  }
}

TEST(StoredToken, TextThatIsNotUtf8DoesNotEncode) {
  StoredToken token = kToken;
  // The byte 0xFF never occurs in UTF-8, so encoding must return an error, and that error must not
  // quote the access token.
  token.org_name = "bad \xFF byte";
  const auto encoded = encode_token(token);
  ASSERT_FALSE(encoded.has_value());
  EXPECT_EQ(encoded.error().find("tok-123"), std::string::npos);
}

TEST(StoredToken, UnknownFieldsAreIgnoredOnRead) {
  Json j = token_json();
  j["refresh_token"] = "extra";
  j["nested"] = Json{{"a", 1}};
  EXPECT_EQ(token_from_json(j).value(), kToken);
}

TEST(StoredToken, EveryFieldIsRequiredWithItsType) {
  for (const char* field :
       {"access_token", "expires_at", "org_id", "org_name", "user_id", "email", "client_id"}) {
    Json missing = token_json();
    missing.erase(field);
    const auto a = token_from_json(missing);
    ASSERT_FALSE(a.has_value()) << field;
    EXPECT_EQ(a.error(), std::string("missing field `") + field + "`");

    Json null_field = token_json();
    // A null value must fail as an absent key does; its wording is left unchecked.
    null_field[field] = nullptr;
    EXPECT_FALSE(token_from_json(null_field).has_value()) << field;
  }
  // The expiry must be a JSON integer that fits in int64: 1e3 is refused although its value is
  // whole, and 9223372036854775808 is one above INT64_MAX.
  const std::pair<const char*, Json> mistyped[] = {
      {"access_token", 5},      {"org_id", 42},
      {"email", Json::array()}, {"expires_at", "1767225600000"},
      {"expires_at", 1.5},      {"expires_at", 1e3},
      {"expires_at", true},     {"expires_at", std::uint64_t{9223372036854775808ULL}},
  };
  for (const auto& [field, value] : mistyped) {
    Json j = token_json();
    j[field] = value;
    const auto got = token_from_json(j);
    ASSERT_FALSE(got.has_value()) << field << " = " << value;
    EXPECT_TRUE(got.error().starts_with(std::string("invalid type for field `") + field + "`"))
        << got.error();
  }
}

TEST(StoredToken, DamagedSecretsDecodeToNothing) {
  // Has all seven fields, so it parses and nothing is missing; the numeric access_token is what
  // makes it fail.
  const char* const wrong_type =
      "{\"access_token\":1,\"expires_at\":1,\"org_id\":\"a\","
      "\"org_name\":\"b\",\"user_id\":\"c\",\"email\":\"d\","
      "\"client_id\":\"e\"}";
  for (const char* secret :
       {"{}", "", "null", "[]", "not json", "{\"access_token\":\"x\"}", wrong_type, "\xFF\xFE"}) {
    EXPECT_EQ(decode_token(secret), std::nullopt) << secret;
  }
}

}  // namespace
}  // namespace brevora::session_store
