#include "lib/command_router.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>

#include "lib/testing/dispatch.h"

namespace brevora {
namespace {

using testing::pump_until;

struct Call {
  std::optional<CommandResult> result;
  int replies = 0;
  Reply reply() {
    return [this](CommandResult r) {
      result = std::move(r);
      ++replies;
    };
  }
};

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    router.add_sync(
        "echo", {{"text", ArgType::Text}, {"flag", ArgType::Boolean}},
        [this](const Json& args, const CallContext& call_ctx) -> CommandResult {
          ++ran;
          return CommandValue{Json{{"text", args["text"]}, {"window", call_ctx.window_label}}};
        });
    router.add_async("slow_bytes", {}, [this](const Json&, const CallContext&) -> CommandResult {
      ++ran;
      return CommandValue{Bytes{std::string("\x00\x01\xff", 3)}};
    });
    router.add_sync("boom", {}, [](const Json&, const CallContext&) -> CommandResult {
      throw std::runtime_error("kaput");
    });
  }
  CommandRouter router;
  int ran = 0;
  CallContext ctx{"main"};
};

TEST_F(RouterTest, SyncCommandAnswersInsideDispatch) {
  Call call;
  router.dispatch("echo", Json{{"text", "hi"}, {"flag", true}}, ctx, call.reply());
  ASSERT_EQ(call.replies, 1);
  ASSERT_TRUE(call.result->has_value());
  EXPECT_EQ(std::get<Json>(**call.result), (Json{{"text", "hi"}, {"window", "main"}}));
}

TEST_F(RouterTest, RefusesWithoutRunning) {
  struct Case {
    const char* name;
    Json args;
    const char* expected;
  };
  const Case cases[] = {
      {"Echo", Json{{"text", "a"}, {"flag", true}}, "unknown command: Echo"},
      {"nope", Json::object(), "unknown command: nope"},
      {"echo", Json{{"flag", true}}, "missing required key text"},
      {"echo", Json{{"text", "a"}}, "missing required key flag"},
      {"echo", Json{{"Text", "a"}, {"flag", true}}, "missing required key text"},
      {"echo", Json{{"text", 5}, {"flag", true}}, "`text` for command `echo`: expected a string"},
      {"echo", Json{{"text", "a"}, {"flag", "true"}},
       "`flag` for command `echo`: expected a boolean"},
      {"echo", Json::array(), "missing required key text"},
  };
  for (const auto& c : cases) {
    Call call;
    router.dispatch(c.name, c.args, ctx, call.reply());
    ASSERT_EQ(call.replies, 1) << c.name;
    ASSERT_FALSE(call.result->has_value()) << c.name;
    EXPECT_NE(call.result->error().find(c.expected), std::string::npos) << call.result->error();
  }
  EXPECT_EQ(ran, 0);
}

TEST_F(RouterTest, AsyncCommandRepliesOnMainLoopWithBytes) {
  Call call;
  router.dispatch("slow_bytes", Json::object(), ctx, call.reply());
  pump_until([&] { return call.replies > 0; });
  ASSERT_EQ(call.replies, 1);
  ASSERT_TRUE(call.result->has_value());
  EXPECT_EQ(std::get<Bytes>(**call.result).data, std::string("\x00\x01\xff", 3));
}

TEST_F(RouterTest, ExceptionBecomesErrorText) {
  Call call;
  router.dispatch("boom", Json::object(), ctx, call.reply());
  ASSERT_EQ(call.replies, 1);
  EXPECT_EQ(call.result->error(), "internal error: kaput");
}

TEST_F(RouterTest, DeferredReplyIsDeliveredOnce) {
  router.add_deferred("later", {}, [](const Json&, const CallContext&, const Reply& reply) {
    reply(null_result());
    reply(fail("second answer is ignored"));
  });
  Call call;
  router.dispatch("later", Json::object(), ctx, call.reply());
  pump_until([&] { return call.replies > 0; });
  for (int i = 0; i < 5; ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
  ASSERT_EQ(call.replies, 1);
  EXPECT_TRUE(call.result->has_value());
}

}  // namespace
}  // namespace brevora
