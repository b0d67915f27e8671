/*
 * Checks from outside how the worker pool grows, shrinks and stops. Tests hold tasks at a Gate to
 * keep workers busy, poll with eventually() because workers act in their own time, and use
 * warm_up() to begin with a known number of idle workers.
 */
#include "lib/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <string>

namespace brevora {
namespace {

using namespace std::chrono_literals;

// Holds tasks until opened.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Waits (polling) until `done` holds or ten seconds pass.
template <class Pred>
bool eventually(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  // Asked once more, so a condition that came true during the last sleep still counts.
  return done();
}

// Leaves `count` workers alive and idle.
void warm_up(TaskRuntime& runtime, int count) {
  // No task returns before all have arrived, so no worker can take two of them and the pool has to
  // grow to `count` threads.
  std::latch all_started(count);
  for (int i = 0; i < count; ++i) {
    runtime.spawn([&all_started] { all_started.arrive_and_wait(); });
  }
  ASSERT_TRUE(eventually([&] { return runtime.workers().idle == std::size_t(count); }));
}

TEST(TaskRuntime, ShortTasksNeverWaitBehindLongOnes) {
  struct Case {
    int idle_before;
    int long_tasks;
    int short_tasks;
  };
  // In {1, 1, 1} the idle worker is woken for the long task but may still count as idle when the
  // short one is queued: two queued against one idle then starts a second worker.
  const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {1, 1, 5}, {2, 1, 1}, {3, 2, 3}, {2, 4, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.idle_before) + " idle, " + std::to_string(c.long_tasks) +
                 " long, " + std::to_string(c.short_tasks) + " short");
    TaskRuntime runtime;
    warm_up(runtime, c.idle_before);
    Gate gate;
    std::atomic<int> finished{0};
    for (int i = 0; i < c.long_tasks; ++i) {
      runtime.spawn([&gate] { gate.wait(); });
    }
    for (int i = 0; i < c.short_tasks; ++i) {
      runtime.spawn([&finished] { ++finished; });
    }
    EXPECT_TRUE(eventually([&] { return finished == c.short_tasks; }))
        << finished << " short tasks ran while the long ones held their workers";
    // Without this the runtime's destructor would wait forever for the held tasks.
    gate.open();
  }
}

TEST(TaskRuntime, IdleWorkersEnd) {
  TaskRuntime runtime(20ms);
  warm_up(runtime, 3);
  EXPECT_TRUE(eventually([&] { return runtime.workers().running == 0; }));
  // And the runtime still starts workers afterwards.
  std::atomic<bool> ran{false};
  runtime.spawn([&ran] { ran = true; });
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(TaskRuntime, StopWaitsForRunningTasksAndRefusesNewOnes) {
  TaskRuntime runtime;
  Gate gate;
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  runtime.spawn([&] {
    started = true;
    gate.wait();
    finished = true;
  });
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  EXPECT_FALSE(runtime.stop(20ms)) << "a held task cannot have ended";

  std::thread opener([&gate] {
    std::this_thread::sleep_for(20ms);
    gate.open();
  });
  EXPECT_TRUE(runtime.stop(10s));
  EXPECT_TRUE(finished);
  opener.join();

  // A task spawned after stop is destroyed unrun, at once.
  std::atomic<bool> ran{false};
  std::weak_ptr<int> held;
  {
    // The closure's copy is the only reference left after this block, so an expired weak_ptr
    // proves that spawn() destroyed the closure.
    auto token = std::make_shared<int>(0);
    held = token;
    runtime.spawn([token, &ran] { ran = true; });
  }
  EXPECT_TRUE(held.expired());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace brevora
