/*
 * Looks through a folder for SQLite shared-memory files and asks the kernel whether another
 * process holds the write lock on one. Nothing is locked or changed, and a file or folder that
 * cannot be read counts as having no write pending.
 */
#include "platform/web_storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace brevora::platform {
namespace {

constexpr off_t kWalWriteLock = 120;

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool write_locked(const std::filesystem::path& shm) {
  const Fd shm_fd(::open(shm.c_str(), O_RDONLY | O_CLOEXEC));
  if (shm_fd.fd < 0) {
    return false;
  }
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kWalWriteLock;
  probe.l_len = 1;
  // F_GETLK only asks, so a read-only descriptor is enough. The kernel overwrites l_type with
  // F_UNLCK when nothing conflicts; otherwise it describes the lock found.
  return ::fcntl(shm_fd.fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace

bool local_storage_writing(const std::filesystem::path& dir) {
  std::error_code ec;
  // An error while opening or advancing ends the loop, and the answer is then false.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".localstorage-shm") && write_locked(it->path())) {
      return true;
    }
  }
  return false;
}

}  // namespace brevora::platform
