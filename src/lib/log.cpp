/*
 * Builds the whole line before it takes the lock, so threads logging at once wait only for write
 * and flush.
 */
#include "lib/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace brevora {

void log_line(std::string_view text) {
  static std::mutex mutex;
  std::string line = "[brevora-tasks] ";
  line.append(text);
  line.push_back('\n');
  const std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace brevora
