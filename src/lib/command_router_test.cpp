/*
 * Drives CommandRouter through real dispatch calls and counts the replies each one gets. The
 * fixture registers a synchronous, an asynchronous and a throwing command, and tests add deferred
 * ones as they need them. Call records the latest result and the number of deliveries, so a lost
 * answer shows as 0 and a doubled one as 2. Answers given on other threads arrive only while the
 * main loop runs, so those tests pump it before they check.
 */
#include "lib/command_router.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lib/testing/dispatch.h"

namespace brevora {
namespace {

using testing::pump_until;

// The reply's lambda captures this, so a Call must stay in place and outlive the command it was
// passed to.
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
          // Indexing a const Json requires the key to exist; the router's argument check has
          // proved that before the handler runs.
          return CommandValue{Json{{"text", args["text"]}, {"window", call_ctx.window_label}}};
        });
    router.add_async("slow_bytes", {}, [this](const Json&, const CallContext&) -> CommandResult {
      ++ran;
      // The explicit length is needed because the data begins with a zero byte, where a C string
      // would already end.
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

// Nothing is pumped here: the reply must have arrived by the time dispatch() returns.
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
  // The rows fail at the case-sensitive name lookup, on a missing key, or on a wrong type. The
  // array row shows that non-object arguments count as lacking the first declared key.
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
  // The echo handler increments ran, so zero proves that no refused call got as far as running it.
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
  router.add_deferred("later", {}, [](const Json&, const CallContext&, Reply reply) {
    reply(null_result());
    // The first answer emptied the Reply, so this one finds no target and is discarded.
    reply(fail("second answer is ignored"));
  });
  Call call;
  router.dispatch("later", Json::object(), ctx, call.reply());
  pump_until([&] { return call.replies > 0; });
  // Gives a second answer, had one been posted, the chance to arrive before the count is checked.
  // FALSE keeps an idle iteration from blocking.
  for (int i = 0; i < 5; ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
  ASSERT_EQ(call.replies, 1);
  EXPECT_TRUE(call.result->has_value());
}

TEST_F(RouterTest, EveryCallIsAnsweredOnceWhateverTheHandlerDoes) {
  // Two of the handlers below hold a reference to this vector and put their workers in it for the
  // loop to join.
  std::vector<std::thread> threads;
  router.add_sync("throws_anything", {}, [](const Json&, const CallContext&) -> CommandResult {
    // An int is not a std::exception, so it lands in the catch-all and has no message to report.
    throw 42;  // NOLINT(hicpp-exception-baseclass): a handler may throw anything
  });
  router.add_async("throws_later", {}, [](const Json&, const CallContext&) -> CommandResult {
    throw std::runtime_error("late");
  });
  router.add_deferred("drops", {}, [](const Json&, const CallContext&, Reply /*dropped*/) {});
  router.add_deferred(
      "drops_on_a_thread", {}, [&threads](const Json&, const CallContext&, Reply reply) {
        // Moving r into gone makes the Reply die unanswered on the worker, so the destructor's
        // answer has to cross to the main thread.
        threads.emplace_back([r = std::move(reply)]() mutable { const Reply gone = std::move(r); });
      });
  router.add_deferred("throws_deferred", {}, [](const Json&, const CallContext&, Reply) {
    throw std::runtime_error("before answering");
  });
  router.add_deferred("answers_twice_from_two_threads", {},
                      [&threads](const Json&, const CallContext&, Reply reply) {
                        auto shared = std::make_shared<Reply>(std::move(reply));
                        // Both threads give the same text, so the expected error holds whichever
                        // wins the race.
                        for (int i = 0; i < 2; ++i) {
                          threads.emplace_back([shared] { (*shared)(fail("first wins")); });
                        }
                      });
  struct Case {
    const char* name;
    std::string error;
  };
  const Case cases[] = {
      {"throws_anything", "internal error: unknown exception"},
      {"throws_later", "internal error: late"},
      {"drops", kNoAnswerText},
      {"drops_on_a_thread", kNoAnswerText},
      {"throws_deferred", kNoAnswerText},
      {"answers_twice_from_two_threads", "first wins"},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    Call call;
    router.dispatch(c.name, Json::object(), ctx, call.reply());
    pump_until([&] { return call.replies > 0; });
    // Joining ensures that both racing answers have been made before the extra pump. It is also
    // required, as destroying a joinable std::thread terminates the process.
    for (auto& t : threads) {
      t.join();
    }
    threads.clear();
    pump_until([] { return false; }, 20);  // a second answer would arrive now
    ASSERT_EQ(call.replies, 1) << c.name;
    EXPECT_EQ(call.result->error(), c.error) << c.name;
  }
  // Only throws_deferred leaves a log line, because guarded() catches its exception; the other
  // throws become error replies without logging.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[brevora-tasks] deferred command: before answering\n");
}

TEST_F(RouterTest, RepliesAreReleasedOnTheMainThreadOnly) {
  // What a reply holds (in the shell: the WebKit request) must never be released on a worker,
  // even when the worker that answered lets go of its reply after the main loop delivered it.
  std::vector<std::thread> workers;
  router.add_deferred("answer_then_linger", {},
                      [&workers](const Json&, const CallContext&, Reply reply) {
                        // The worker keeps its emptied Reply alive after answering, so the main
                        // loop can deliver and release while that Reply still exists.
                        workers.emplace_back([r = std::move(reply)]() mutable {
                          r(null_result());
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        });
                      });
  const auto main_id = std::this_thread::get_id();
  std::atomic<int> released{0};
  std::atomic<int> released_off_main{0};
  int answered = 0;
  constexpr int kRuns = 400;
  for (int i = 0; i < kRuns; ++i) {
    // The deleter runs on whichever thread drops the last reference. It raises released last, so
    // once the loop sees the new total, the off-main count is already up to date.
    std::shared_ptr<int> held(new int(0), [&](const int* p) {
      delete p;
      if (std::this_thread::get_id() != main_id) {
        ++released_off_main;
      }
      ++released;
    });
    // Even runs take the deferred path and odd runs the asynchronous one, 200 each. Moving held
    // into the lambda leaves no reference behind in this loop.
    router.dispatch(i % 2 == 0 ? "answer_then_linger" : "slow_bytes", Json::object(), ctx,
                    [held = std::move(held), &answered](const CommandResult&) { ++answered; });
    // Waits for the release and not just the answer, so each run is settled before the next one
    // starts: after run 0 the total must be 1.
    ASSERT_TRUE(pump_until([&] { return released == i + 1; })) << "run " << i;
  }
  for (auto& w : workers) {
    w.join();
  }
  EXPECT_EQ(answered, kRuns);
  EXPECT_EQ(released_off_main, 0);
}

}  // namespace
}  // namespace brevora
