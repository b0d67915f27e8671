/*
 * Spawns the server with its standard output on a pipe and blocks in the constructor until a
 * display number or end of file arrives. Callers check ok() before using display(); otherwise
 * error() says why.
 */
#pragma once
// A private Xvfb for tests: started on a free display number (Xvfb picks it and reports it
// through -displayfd), stopped when the object goes away.

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace brevora::testing {

class Xvfb {
 public:
  Xvfb() {
    const char* argv[] = {"Xvfb",    "-displayfd", "1",           "-nolisten", "tcp",
                          "-screen", "0",          "1280x800x24", nullptr};
    int out = -1;
    GError* error = nullptr;
    // DO_NOT_REAP_CHILD leaves the child to the destructor's waitpid, so the pid cannot be reused
    // before the kill.
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(argv), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                     G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      error_ = error->message;
      g_error_free(error);
      return;
    }
    std::string number;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') {
      number.push_back(c);
    }
    close(out);
    // End of file without a number; pid_ is set, so the destructor still cleans up.
    if (number.empty()) {
      error_ = "Xvfb did not report its display";
      return;
    }
    display_ = ":" + number;
  }

  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      g_spawn_close_pid(pid_);
    }
  }

  // A copy would signal and wait for the same process twice.
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::string& error() const { return error_; }

 private:
  GPid pid_ = 0;
  std::string display_;
  std::string error_;
};

}  // namespace brevora::testing
