#pragma once
// The shell's asynchronous task runtime: a pool of worker threads. A worker starts whenever
// queued tasks outnumber idle workers, so a short task never waits behind a long one (a sign-in
// wait may hold a worker for minutes); a worker idle for `idle_limit` ends.
// Worker threads never touch GTK; they post results with post_to_main().

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace brevora {

class TaskRuntime {
 public:
  explicit TaskRuntime(std::chrono::milliseconds idle_limit = std::chrono::seconds(30));
  ~TaskRuntime();  // stop(), then waits for running tasks however long they take
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Any thread. After stop(), the task is destroyed on this thread without running.
  void spawn(std::function<void()> task);

  // Refuses new tasks, destroys queued ones unrun (on this thread), and waits up to `limit` for
  // running ones. Answers whether every worker ended within it.
  bool stop(std::chrono::milliseconds limit);

  struct Workers {
    std::size_t running = 0;  // threads alive
    std::size_t idle = 0;     // of which waiting for a task
  };
  Workers workers() const;

  // The process-wide runtime used by asynchronous commands.
  static TaskRuntime& shared();

 private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  void worker_loop(std::list<Worker>::iterator self);
  void join_done_locked();

  const std::chrono::milliseconds idle_limit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> queue_;
  std::list<Worker> workers_;
  std::size_t idle_ = 0;
  std::size_t alive_ = 0;
  bool stopping_ = false;
};

}  // namespace brevora
