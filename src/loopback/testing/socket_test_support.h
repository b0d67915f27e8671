/*
 * Plays the client with plain blocking sockets. connect_to is the base for port_accepts and
 * round_trip, and an invalid UniqueFd stands for a failed connection. No time-outs are set, so
 * read_to_end returns only once the other side closes or the connection breaks.
 */
#pragma once
// Helpers for tests that talk to the listener over real sockets.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "loopback/unique_fd.h"

namespace brevora::loopback::testing {

// Open descriptors of this process.
inline int count_open_fds() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      // Skips the "." and ".." entries.
      if (entry->d_name[0] != '.') {
        ++count;
      }
    }
    ::closedir(dir);
    // It was open during the listing and so counted itself.
    --count;  // the directory stream itself
  }
  return count;
}

inline UniqueFd connect_to(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed socket() ends here as well, since connect rejects the invalid descriptor.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    fd.reset();
  }
  return fd;
}

inline bool port_accepts(std::uint16_t port) { return connect_to(port).valid(); }

inline void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Errors are swallowed because the listener may close before everything is sent.
    if (n <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

inline std::string read_to_end(int fd) {
  std::string out;
  std::array<char, 4096> buf{};
  for (;;) {
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    // End of stream and errors look alike; the caller gets whatever arrived before.
    if (n <= 0) {
      return out;
    }
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
}

// Connects, sends `request` and returns everything the listener answered before closing.
inline std::string round_trip(std::uint16_t port, std::string_view request) {
  const UniqueFd fd = connect_to(port);
  if (!fd.valid()) {
    // Matches no real response, so a comparison fails with a readable cause.
    return "<connect failed>";
  }
  send_all(fd.get(), request);
  return read_to_end(fd.get());
}

}  // namespace brevora::loopback::testing
