#include "lib/task_runtime.h"

#include "lib/main_thread.h"

namespace brevora {

TaskRuntime::~TaskRuntime() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) {
      t.join();
    }
  }
}

TaskRuntime& TaskRuntime::shared() {
  // Leaked on purpose: detached blocking tasks may still run while static destructors do.
  static auto* runtime = new TaskRuntime();
  return *runtime;
}

void TaskRuntime::spawn(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  if (idle_ == 0) {
    threads_.emplace_back([this] { worker_loop(); });
  } else {
    wake_.notify_one();
  }
}

void TaskRuntime::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) {
        return;
      }
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      continue;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    guarded("async task", task);
    lock.lock();
  }
}

}  // namespace brevora
