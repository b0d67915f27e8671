/*
 * Checks parse_json at and just past the nesting limit, on malformed text, and with both the
 * ordered and the plain JSON type.
 */
#include "lib/json_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brevora {
namespace {

// arrays(3) gives [[[]]], with the innermost array empty.
std::string arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// objects(2) gives {"a":{"a":1}}; the 1 is there because the innermost key needs a value.
std::string objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) {
    text += "{\"a\":";
  }
  text += "1";
  text += std::string(depth, '}');
  return text;
}

struct Case {
  const char* name;
  std::string text;
  std::optional<JsonRefusal> refusal;  // none: parses
};

TEST(ParseJson, RefusesDeepNestingBeforeBuildingAndReportsSyntax) {
  // The mixed row wraps 64 arrays in one object, which makes 65 levels. The row on depth, not
  // count, opens 127 arrays, yet none lies deeper than 1 + 63 = 64.
  const Case cases[] = {
      {"arrays at the limit", arrays(kMaxJsonNesting), std::nullopt},
      {"objects at the limit", objects(kMaxJsonNesting), std::nullopt},
      {"arrays one past", arrays(kMaxJsonNesting + 1), JsonRefusal::TooDeep},
      {"objects one past", objects(kMaxJsonNesting + 1), JsonRefusal::TooDeep},
      {"mixed one past", "{\"x\":" + arrays(kMaxJsonNesting) + "}", JsonRefusal::TooDeep},
      // Refused at level 65: the unclosed rest is never read, so it is not a syntax error.
      {"200,000 levels, unclosed", std::string(200000, '['), JsonRefusal::TooDeep},
      {"depth, not count",
       "[" + arrays(kMaxJsonNesting - 1) + "," + arrays(kMaxJsonNesting - 1) + "]", std::nullopt},
      {"brackets inside strings", "[\"" + std::string(500, '[') + "\"]", std::nullopt},
      {"white space around", " \n{\"a\":[1,2]}\t", std::nullopt},
      {"empty", "", JsonRefusal::NotJson},
      {"unclosed", "{\"a\":", JsonRefusal::NotJson},
      {"two values", "1 2", JsonRefusal::NotJson},
      {"not JSON at all", "<html>", JsonRefusal::NotJson},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json(c.text);
    // A row with a refusal must fail for exactly that reason, so a text that is both too deep and
    // unclosed has to report its depth.
    if (c.refusal) {
      ASSERT_FALSE(parsed) << c.name;
      EXPECT_EQ(parsed.error(), *c.refusal) << c.name;
    } else {
      ASSERT_TRUE(parsed) << c.name;
      // What a deep value would break: a dump and a comparison recurse once per level.
      EXPECT_EQ(Json::parse(parsed->dump()), *parsed) << c.name;
    }
  }
}

TEST(ParseJson, KeepsTheValueInEitherKind) {
  // The key b stands before a on purpose: a type that sorted its keys would dump a first.
  const auto ordered = parse_json<Json>(R"({"b":1,"a":[true,null]})");
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->dump(), R"({"b":1,"a":[true,null]})");
  // The plain kind sorts its keys, so the check here is on content and not on the dumped text.
  const auto plain = parse_json<nlohmann::json>(R"({"b":1,"a":[true,null]})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->at("a").size(), 2U);
}

}  // namespace
}  // namespace brevora
