/*
 * Checks the transport rules without WebKit: how requests are read, how oversized bodies are
 * refused, how results are encoded and which headers go out. The reading and encoding tests walk
 * tables of cases, each holding an input and the exact response or arguments expected.
 */
#include "platform/ipc_transport.h"

#include <gtest/gtest.h>

#include <string>

#include "brevora/build_config.h"

namespace brevora::platform {
namespace {

// Balanced brackets: nested(2) is "[[]]", two levels deep.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(IpcTransport, ReadsCallsAndRefusesBadBodies) {
  struct Case {
    std::string method;
    std::string path;
    std::string body;
    unsigned refused;  // 0: the call goes through
    std::string text;  // the refusal's text, or the arguments' JSON
  };
  // The object itself counts as one level, so with a limit of 64 the 63 arrays inside it reach
  // exactly the deepest value accepted. The case with nested(kMaxIpcNesting + 1) lies one level
  // beyond.
  const std::string deepest_allowed = "{\"a\":" + nested(kMaxIpcNesting - 1) + "}";
  const Case cases[] = {
      {"POST", "/test.echo", R"({"value":[1,{"b":null}]})", 0, R"({"value":[1,{"b":null}]})"},
      {"POST", "/hotkey_status", "", 0, "{}"},
      {"POST", "/test.echo", deepest_allowed, 0, deepest_allowed},
      {"OPTIONS", "/test.echo", "", 204, ""},
      {"POST", "/test.echo", "{not json", 400,
       R"("invalid args for command `test.echo`: not JSON")"},
      {"POST", "/test.echo", nested(kMaxIpcNesting + 1), 400,
       R"("invalid args for command `test.echo`: nested deeper than 64 levels")"},
      // The depth check stops early: a hundred thousand levels are refused, not parsed.
      {"POST", "/test.echo", "{\"v\":" + std::string(100000, '['), 400,
       R"("invalid args for command `test.echo`: nested deeper than 64 levels")"},
      // Brackets inside strings are text, not nesting.
      {"POST", "/test.echo", "{\"v\":\"" + nested(200) + "\"}", 0,
       "{\"v\":\"" + nested(200) + "\"}"},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters, since one of the bodies is over a hundred thousand long.
    SCOPED_TRACE(c.method + " " + c.body.substr(0, 40));
    auto read = read_ipc_request(c.method, c.path, c.body);
    if (c.refused == 0) {
      ASSERT_TRUE(std::holds_alternative<IpcCall>(read));
      const auto& call = std::get<IpcCall>(read);
      EXPECT_EQ(call.command, c.path.substr(1));
      // Compares parsed values, not text, so spacing and key order play no part.
      EXPECT_EQ(call.args, Json::parse(c.text));
    } else {
      ASSERT_TRUE(std::holds_alternative<IpcResponse>(read));
      const auto& response = std::get<IpcResponse>(read);
      EXPECT_EQ(response.status, c.refused);
      // Refusals are compared byte for byte, quotes included, because the body is a JSON string.
      EXPECT_EQ(response.body, c.text);
    }
  }
}

TEST(IpcTransport, RefusesABodyOverTheCapWithoutParsingIt) {
  // Spaces alone are not valid JSON, so parsing them would give 400. Getting 413 shows that the
  // size is checked first.
  const std::string body(kMaxIpcBodyBytes + 1, ' ');
  auto read = read_ipc_request("POST", "/http.fetch", body);
  ASSERT_TRUE(std::holds_alternative<IpcResponse>(read));
  EXPECT_EQ(std::get<IpcResponse>(read).status, 413u);
  EXPECT_EQ(std::get<IpcResponse>(read).body,
            R"("invalid args for command `http.fetch`: larger than 128 MB")");
}

TEST(IpcTransport, EncodesEveryKindOfAnswer) {
  struct Case {
    CommandResult result;
    unsigned status;
    std::string content_type;
    std::string body;
  };
  // The byte case passes its length, 3, because a plain literal would end at the leading NUL. The
  // two stray bytes \xff\xfe become two replacement characters, and the cut-off sequence \xc3
  // becomes one. A null value counts as success and goes out as the text `null`.
  const Case cases[] = {
      {CommandValue{Json{{"id", 1}}}, 200, "application/json", R"({"id":1})"},
      {CommandValue{Json(nullptr)}, 200, "application/json", "null"},
      {CommandValue{Bytes{std::string("\0\xff\x01", 3)}}, 200, "application/octet-stream",
       std::string("\0\xff\x01", 3)},
      {fail("Could not do it: on purpose"), 400, "application/json",
       R"("Could not do it: on purpose")"},
      // Text that is not UTF-8 still answers, with U+FFFD in place of the bad bytes.
      {CommandValue{Json("ab\xff\xfe"
                         "c")},
       200, "application/json",
       "\"ab\xef\xbf\xbd\xef\xbf\xbd"
       "c\""},
      {fail("bad \xc3"), 400, "application/json", "\"bad \xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    // The result is encoded directly, with no router involved, so a failing case points at the
    // encoder.
    const IpcResponse response = encode_ipc_answer(c.result);
    EXPECT_EQ(response.status, c.status) << c.body;
    EXPECT_EQ(response.content_type, c.content_type) << c.body;
    EXPECT_EQ(response.body, c.body);
  }
}

TEST(IpcTransport, EveryResponseNamesTheAppOriginAndItsType) {
  // A 400 is used here to show that refusals carry the CORS header too; without it the page could
  // not read the error text.
  const auto headers = ipc_headers({400, "application/json", "\"x\""});
  const std::vector<std::pair<std::string, std::string>> want{
      {"Access-Control-Allow-Origin", config::kAppOrigin},
      {"Access-Control-Allow-Methods", "POST, OPTIONS"},
      {"Access-Control-Allow-Headers", "Content-Type"},
      {"Cache-Control", "no-store"},
      {"Content-Type", "application/json"},
  };
  // Compares whole lists, so a header added, dropped or moved in ipc_headers() has to be changed
  // here as well.
  EXPECT_EQ(headers, want);
}

}  // namespace
}  // namespace brevora::platform
