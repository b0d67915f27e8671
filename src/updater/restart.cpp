/*
 * Replaces the running process with another executable through execv, keeping the process id and
 * the arguments. schedule_restart puts what is needed into a heap-allocated Pending and starts a
 * one-shot timer; when it fires, exec_now builds the argument list, releases the instance and
 * makes the call. A successful execv does not return, so whatever follows it is the failure path.
 */
#include "updater/restart.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "brevora/build_config.h"
#include "lib/log.h"
#include "lib/main_thread.h"

namespace brevora::updater {
namespace {

// Delay that lets the command's reply reach the page before the process is replaced.
constexpr guint kRestartDelayMs = 400;
constexpr guint kLongestTestDelayMs = 120'000;

// Test builds take BREVORA_TEST_RESTART_DELAY_MS, so end-to-end tests can look at the page
// between the install and the restart; release builds never read it.
guint restart_delay_ms() {
  if constexpr (config::kTestHooks) {
    if (const char* text = g_getenv("BREVORA_TEST_RESTART_DELAY_MS"); text != nullptr) {
      // Text without digits gives 0 and an overflow gives the largest value, so both miss the
      // range and the default applies, as it does for 120001.
      const guint64 ms = g_ascii_strtoull(text, nullptr, 10);
      if (ms > 0 && ms <= kLongestTestDelayMs) {
        return static_cast<guint>(ms);
      }
    }
  }
  return kRestartDelayMs;
}

struct Pending {
  std::filesystem::path executable;
  std::string old_version;
  std::function<void()> release_instance;
};

// Descriptors opened without close-on-exec must not leak into the new process.
void close_inherited_descriptors() {
  // Marks the descriptors but leaves them open, so they still work if execv fails. The standard
  // streams, 0 to 2, are passed on.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
    return;
  }
  const long max_fd = ::sysconf(_SC_OPEN_MAX);
  for (int fd = 3; fd < (max_fd > 0 ? max_fd : 1024); ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) {
      ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
}

void exec_now(const Pending& pending) {
  const auto args = current_arguments();
  std::vector<std::string> owned;
  owned.push_back(pending.executable.string());
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  // argv borrows the strings' buffers, so owned must not change from here on.
  for (auto& a : owned) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  log_line("restarting into the updated application: " + pending.executable.string());
  g_setenv(kUpdatedFromEnv, pending.old_version.c_str(), TRUE);
  if (pending.release_instance) {
    pending.release_instance();
  }
  close_inherited_descriptors();
  // The signal mask survives execv, so a signal blocked here would stay blocked in the new
  // program.
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execv(argv[0], argv.data());
  // Saved first, because the calls below may overwrite errno.
  const int err = errno;
  g_unsetenv(kUpdatedFromEnv);
  log_line("could not restart into the update: " + std::string(std::strerror(err)) +
           "; the new version starts next time");
}

}  // namespace

// The kernel ends each argument with a zero byte: "app\0--x\0" becomes app and --x, and the first
// is dropped. An unreadable file gives an empty list.
std::vector<std::string> current_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  if (!args.empty()) {
    args.erase(args.begin());  // the program path
  }
  return args;
}

void schedule_restart(const std::filesystem::path& executable, const std::string& old_version,
                      std::function<void()> release_instance) {
  auto* pending = new Pending{executable, old_version, std::move(release_instance)};
  // The last argument frees Pending when the source is destroyed, whether the timer has fired or
  // was removed earlier.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, restart_delay_ms(),
      [](gpointer data) -> gboolean {
        guarded("updater restart", [data] { exec_now(*static_cast<Pending*>(data)); });
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<Pending*>(data); });
}

}  // namespace brevora::updater
