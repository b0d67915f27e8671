#pragma once
// The shell's asynchronous task runtime: a pool of worker threads that grows whenever every
// worker is busy, since a sign-in wait may hold one for minutes.
// Worker threads never touch GTK; they post results with post_to_main().

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brevora {

class TaskRuntime {
 public:
  TaskRuntime() = default;
  ~TaskRuntime();  // waits for running tasks to finish
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);

  // The process-wide runtime used by asynchronous commands.
  static TaskRuntime& shared();

 private:
  void worker_loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace brevora
