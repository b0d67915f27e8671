#include "lib/task_runtime.h"

#include <utility>

#include "lib/main_thread.h"

namespace brevora {

TaskRuntime::TaskRuntime(std::chrono::milliseconds idle_limit) : idle_limit_(idle_limit) {}

TaskRuntime::~TaskRuntime() {
  stop(std::chrono::milliseconds::max());
  const std::lock_guard lock(mutex_);
  for (auto& w : workers_) {
    if (w.thread.joinable()) {
      w.thread.join();
    }
  }
}

TaskRuntime& TaskRuntime::shared() {
  // Leaked on purpose: a task that outlives stop() at exit may still run while static
  // destructors do.
  static auto* runtime = new TaskRuntime();
  return *runtime;
}

void TaskRuntime::spawn(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    task = nullptr;  // destroyed here, outside the lock: it may post its own answer
    return;
  }
  queue_.push_back(std::move(task));
  // A worker that was woken but has not taken its task yet still counts as idle here, so the
  // comparison is with the queue, not with whether anyone is idle.
  if (queue_.size() > idle_) {
    join_done_locked();
    auto it = workers_.emplace(workers_.end());
    ++alive_;
    it->thread = std::thread([this, it] { worker_loop(it); });
  } else {
    wake_.notify_one();
  }
}

bool TaskRuntime::stop(std::chrono::milliseconds limit) {
  std::deque<std::function<void()>> dropped;
  std::unique_lock lock(mutex_);
  stopping_ = true;
  dropped.swap(queue_);
  wake_.notify_all();
  lock.unlock();
  dropped.clear();
  lock.lock();
  const bool ended = limit == std::chrono::milliseconds::max()
                         ? (ended_.wait(lock, [this] { return alive_ == 0; }), true)
                         : ended_.wait_for(lock, limit, [this] { return alive_ == 0; });
  join_done_locked();
  return ended;
}

TaskRuntime::Workers TaskRuntime::workers() const {
  const std::lock_guard lock(mutex_);
  return {alive_, idle_};
}

void TaskRuntime::join_done_locked() {
  // A done worker has nothing left to do but return; joining it here takes a moment at most.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void TaskRuntime::worker_loop(std::list<Worker>::iterator self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      guarded("async task", task);
      task = nullptr;
      lock.lock();
      continue;
    }
    if (stopping_) {
      break;
    }
    ++idle_;
    const bool woken =
        wake_.wait_for(lock, idle_limit_, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (!woken) {
      break;  // idle for the whole limit
    }
  }
  self->done = true;
  --alive_;
  ended_.notify_all();
}

}  // namespace brevora
