/*
 * Serves one browser sign-in over a loopback socket: bind makes the listener, wait_for_redirect
 * accepts connections one after another, and handle_connection reads a single request line and
 * answers it. Only a callback that is accepted, a cancel, the deadline or a listener failure ends
 * the wait. The listener is non-blocking and sleeps in poll, while accepted connections are
 * blocking with time-outs. A cancel travels on two tracks: the atomic flag decides, and the
 * eventfd merely wakes whichever poll is sleeping.
 */
#include "loopback/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "loopback/callback_request.h"

namespace brevora::loopback {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string os_error(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

Result<void> set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) {
    return fail(os_error(errno));
  }
  // The current flags are read first so that only O_NONBLOCK changes and the others survive the
  // write.
  const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) < 0) {
    return fail(os_error(errno));
  }
  return {};
}

Result<void> set_timeout(int fd, int option, milliseconds limit) {
  // Splits the limit into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. A limit of
  // 0 turns the socket's time-out off instead of making it immediate.
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) < 0) {
    return fail(os_error(errno));
  }
  return {};
}

// A negative time-out would make poll wait forever, so -5 becomes 0; the upper bound keeps the
// cast within int. A wait cut to 60000 ms is harmless because the callers loop and compute the
// remainder again.
int poll_millis(milliseconds wait) {
  return static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, 60'000));
}

// Waits until `fd` is readable (1), a cancel is raised or `wait` passes (0), or fails (-1).
int poll_with_cancel(int fd, std::chrono::milliseconds wait, const CancelFlag& cancel) {
  // poll ignores an entry whose descriptor is negative, so a flag without an eventfd needs no
  // special case here.
  std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{cancel.wake_fd(), POLLIN, 0}};
  const int ready = ::poll(fds.data(), fds.size(), poll_millis(wait));
  if (ready <= 0) {
    return ready;
  }
  if (fds[1].revents != 0) {
    cancel.drain_wake();  // the caller takes the flag next
  }
  // Any event counts, hang-ups and errors included, so that the caller's next recv or accept
  // reports them. With both descriptors ready the result is 1; draining has not cleared the flag,
  // so a later take() still sees the cancel.
  return fds[0].revents != 0 ? 1 : 0;
}

std::string_view reason_phrase(int code) {
  switch (code) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    default:
      return "Bad Request";
  }
}

// Takes what the peer already sent beyond the request line, so closing does not turn into a
// reset that could make the browser drop the page it was just sent.
void discard_pending_input(int connection) {
  std::array<char, 4096> sink{};
  // Bounded to 16 reads of 4096 bytes, 65536 in all, so a peer that keeps sending cannot hold the
  // thread.
  for (int i = 0; i < 16; ++i) {
    if (::recv(connection, sink.data(), sink.size(), MSG_DONTWAIT) <= 0) {
      return;
    }
  }
}

// The order matters: the whole answer goes out, the half-close then marks its end, and only after
// that is leftover input read. The descriptor stays open for the caller to close.
void answer_and_finish(int connection, int code, std::string_view body) {
  respond(connection, code, body);
  ::shutdown(connection, SHUT_WR);
  discard_pending_input(connection);
}

// Returned as a value and not as a failure, because a failure from handle_connection ends the
// whole wait.
Handled unread(const std::string& cause) {
  return Handled{Handled::Kind::Unread, "Could not read the sign-in response: " + cause};
}

}  // namespace

// Non-blocking, so that draining an eventfd nobody has written to returns at once.
CancelFlag::CancelFlag() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CancelFlag::raise() {
  // The flag is set before the wake-up is written. The other way round, a waiter could wake, drain
  // the eventfd, find no flag and go back to sleep.
  raised_.store(true);
  if (wake_.valid()) {
    (void)::eventfd_write(wake_.get(), 1);
  }
}

// Reads and clears in one step; several raises before a take count as one.
bool CancelFlag::take() { return raised_.exchange(false); }

// One read resets the eventfd's counter to zero, however many raises were added to it.
void CancelFlag::drain_wake() const {
  eventfd_t value = 0;
  if (wake_.valid()) {
    (void)::eventfd_read(wake_.get(), &value);
  }
}

bool is_loopback_address(std::uint32_t ipv4) { return (ipv4 >> 24) == 127; }

Result<LoopbackServer> LoopbackServer::bind() {
  const auto failure = [](int err) {
    return fail("Could not start the sign-in listener: " + os_error(err));
  };
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    return failure(errno);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0 ||
      ::listen(fd.get(), SOMAXCONN) < 0) {
    return failure(errno);
  }
  // Port 0 left the choice to the kernel, so the actual number has to be read back from the bound
  // socket.
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len) < 0) {
    return failure(errno);  // fd closes on the way out
  }
  return LoopbackServer(std::move(fd), ntohs(bound.sin_port));
}

void respond(int connection, int code, std::string_view body) {
  const std::string bytes = build_response(code, reason_phrase(code), body);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may accept only part of the bytes, hence the offset. MSG_NOSIGNAL turns a closed peer
    // into an error return; the default SIGPIPE would end the process.
    const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;  // a peer that went away misses its answer; the wait is not affected
    }
    sent += static_cast<std::size_t>(n);
  }
}

Result<Handled> handle_connection(int connection, std::uint16_t port, const WaitLimits& limits,
                                  CancelFlag& cancel, const std::optional<std::string>& state) {
  // Blocking mode lets respond wait for room in the send buffer, up to the send time-out, instead
  // of cutting the answer short with EAGAIN.
  if (auto ok = set_nonblocking(connection, false); !ok) {
    return fail("Sign-in listener failed: " + ok.error());
  }
  if (auto ok = set_timeout(connection, SO_RCVTIMEO, limits.read_timeout); !ok) {
    return fail("Sign-in listener failed: " + ok.error());
  }
  // A peer that does not read its answer must not hold the wait.
  (void)set_timeout(connection, SO_SNDTIMEO, limits.read_timeout);

  // Fixed once for the whole request line, so bytes trickling in do not extend it.
  const auto read_deadline = Clock::now() + limits.read_timeout;
  RequestLineReader reader;
  std::array<char, kReadBufferSize> buffer{};
  while (reader.state() == RequestLineReader::State::NeedMore) {
    // The cast drops fractions: less than 1 ms left counts as expired, which avoids spinning on
    // zero-length polls.
    const auto left = std::chrono::duration_cast<milliseconds>(read_deadline - Clock::now());
    if (left <= milliseconds::zero()) {
      return unread("no request line arrived within the read time-out");
    }
    const int ready = poll_with_cancel(connection, std::min(left, limits.poll_interval), cancel);
    if (ready == 0) {
      // A silent peer must not delay a cancel.
      if (cancel.take()) {
        return fail(std::string(kSignInCancelled));
      }
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return unread(os_error(errno));
    }
    const ssize_t n = ::recv(connection, buffer.data(), buffer.size(), 0);
    if (n < 0) {
      // None of these says anything about the peer's request; the loop goes back to the deadline
      // check.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
        continue;
      }
      return unread(os_error(errno));
    }
    // Zero bytes means the peer has finished sending, so the reader must settle with what it has.
    if (n == 0) {
      reader.finish();
    } else {
      reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
  }

  if (reader.state() == RequestLineReader::State::TooLong) {
    answer_and_finish(connection, 400, "Bad request.");
    return Handled{};
  }
  const std::string_view line = reader.line();
  if (!is_valid_utf8(line)) {
    return unread("stream did not contain valid UTF-8");
  }
  const Request request = classify_request_line(line);
  switch (request.kind) {
    case RequestKind::Malformed:
      answer_and_finish(connection, 400, "Bad request.");
      return Handled{};
    case RequestKind::OtherPath:
      answer_and_finish(connection, 404, "Not found.");
      return Handled{};
    case RequestKind::Callback:
      // Without a pending state every callback is accepted; with one, a missing parameter is
      // refused like a wrong value.
      if (state && query_param(request.target, "state") != state) {
        answer_and_finish(connection, 400, kForeignCallbackText);
        return Handled{};
      }
      answer_and_finish(connection, 200, success_page());
      return Handled{Handled::Kind::Redirect, redirect_url(port, request.target)};
  }
  return Handled{};
}

Result<std::string> LoopbackServer::wait_for_redirect(CancelFlag& cancel, const WaitLimits& limits,
                                                      const std::optional<std::string>& state) && {
  // The socket belongs to this call from here on and closes on every return.
  const LoopbackServer self = std::move(*this);
  const int listener = self.listener_.get();

  // accept must return at once when nothing is queued, or neither the deadline nor a cancel would
  // be looked at.
  if (auto ok = set_nonblocking(listener, true); !ok) {
    return fail("Could not arm the sign-in listener: " + ok.error());
  }
  const auto deadline = Clock::now() + limits.overall;
  if (cancel.take()) {
    return fail(std::string(kSignInCancelled));
  }
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) {
      return fail("Sign-in timed out. Please try again.");
    }
    sockaddr_in peer{};
    socklen_t peer_len = sizeof peer;
    UniqueFd connection(
        ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC));
    if (!connection.valid()) {
      // Saved first, since later calls may overwrite errno. EINTR, ECONNABORTED and EPROTO concern
      // this one attempt, so the loop simply tries again.
      const int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now);
        // Wakes at once for a connection or a cancel, else after the poll interval.
        if (poll_with_cancel(listener, std::min(left, limits.poll_interval), cancel) < 0 &&
            errno != EINTR) {
          return fail("Sign-in listener failed: " + os_error(errno));
        }
      } else if (err != EINTR && err != ECONNABORTED && err != EPROTO) {
        return fail("Sign-in listener failed: " + os_error(err));
      }
    } else if (peer_len < sizeof peer || peer.sin_family != AF_INET ||
               !is_loopback_address(ntohl(peer.sin_addr.s_addr))) {
      connection.reset();  // closed without an answer
    } else {
      auto handled = handle_connection(connection.get(), self.port_, limits, cancel, state);
      if (!handled) {
        return fail(handled.error());
      }
      if (handled->kind == Handled::Kind::Redirect) {
        return std::move(handled->text);
      }
      // An unread connection is closed without an answer and the wait goes on.
    }
    // Reached after every pass that did not return, including one whose poll drained the wake-up.
    // A redirect already received returns earlier and so wins over a cancel raised meanwhile.
    if (cancel.take()) {
      return fail(std::string(kSignInCancelled));
    }
  }
}

}  // namespace brevora::loopback
