/*
 * Checks that posted closures wait for a turn of the default main context, run in posting order
 * and cannot stop the loop by throwing. No loop runs by itself here: the test thread turns the
 * context through pump_until().
 */
#include "lib/main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "lib/testing/dispatch.h"

namespace brevora {
namespace {

TEST(PostToMain, NeverRunsInPlaceEvenWhenNoLoopIsRunning) {
  // The main thread is not iterating its loop here, as after the app's loop has ended.
  const auto main_id = std::this_thread::get_id();
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    post_to_main([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  // Joined before the check, so a closure run in place would already have set the flag.
  worker.join();
  EXPECT_FALSE(ran) << "the closure ran on the posting thread";
  ASSERT_TRUE(testing::pump_until([&] { return ran.load(); }));
  EXPECT_EQ(ran_on, main_id);
}

TEST(PostToMain, RunsInPostingOrderAndSurvivesAThrowingClosure) {
  std::vector<int> order;
  post_to_main([&] { order.push_back(1); });
  post_to_main([] { throw std::runtime_error("on purpose"); });
  post_to_main([&] { order.push_back(2); });
  ::testing::internal::CaptureStderr();
  testing::pump_until([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[brevora-tasks] main-loop task: on purpose\n");
}

}  // namespace
}  // namespace brevora
