#pragma once
// JSON from outside the process (page arguments, the update manifest, keyring records) is
// parsed here and only here. Nesting deeper than kMaxJsonNesting is refused before any value is
// built: the parse itself is flat, but copying, dumping or comparing a value recurses once per
// level, so a deep enough document overflows the stack long after it was "parsed".

#include <string_view>
#include <tl/expected.hpp>

#include "lib/command_router.h"

namespace brevora {

// No value the app exchanges comes near this; a few levels are the most any of them uses.
inline constexpr int kMaxJsonNesting = 64;

enum class JsonRefusal { NotJson, TooDeep };

// Walks the text once without building anything: false as soon as an array or object opens
// more than `max_depth` levels deep. A syntax error ends the walk (the parse reports it).
bool json_nesting_within(std::string_view text, int max_depth = kMaxJsonNesting);

// The reason as a phrase: "not JSON" or "nested deeper than 64 levels".
std::string describe(JsonRefusal refusal, int max_depth = kMaxJsonNesting);

// One whole JSON text (surrounding white space allowed) into a value of J (Json, the ordered
// kind, or nlohmann::json).
template <class J = Json>
tl::expected<J, JsonRefusal> parse_json(std::string_view text, int max_depth = kMaxJsonNesting) {
  if (!json_nesting_within(text, max_depth)) {
    return tl::unexpected(JsonRefusal::TooDeep);
  }
  J value = J::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    return tl::unexpected(JsonRefusal::NotJson);
  }
  return value;
}

}  // namespace brevora
