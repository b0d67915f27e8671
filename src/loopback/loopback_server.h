#pragma once
// LoopbackServer: the listening socket that catches the browser's sign-in redirect on
// 127.0.0.1. Owning a LoopbackServer means owning the socket: dropping it closes the socket.
// Movable, not copyable. Any thread; wait_for_redirect blocks its thread for up to the overall
// wait and is meant for a task-runtime worker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "loopback/unique_fd.h"

namespace brevora::loopback {

// The cancel request of one wait. raise() may be called from any thread, before or during the
// wait; the wait then ends with "SIGN_IN_CANCELLED" at once (its wake-up descriptor becomes
// readable; without one, within the poll interval). Each wait has its own, so a cancel meant for
// one sign-in never reaches another.
class CancelFlag {
 public:
  CancelFlag();
  void raise();
  // True once per raise (sequentially consistent exchange with false).
  bool take();
  // Readable while a raise is pending; -1 when it could not be made.
  int wake_fd() const { return wake_.get(); }
  void drain_wake() const;

 private:
  std::atomic<bool> raised_{false};
  UniqueFd wake_;
};

inline constexpr std::string_view kSignInCancelled = "SIGN_IN_CANCELLED";

// The wait's time limits. The shell always uses the defaults; only tests shorten them.
struct WaitLimits {
  std::chrono::milliseconds overall{std::chrono::seconds(300)};
  // How soon a cancel or the deadline is noticed while nothing happens.
  std::chrono::milliseconds poll_interval{200};
  // How long one connection may take to deliver its request line.
  std::chrono::milliseconds read_timeout{std::chrono::seconds(10)};
};

class LoopbackServer {
 public:
  // Binds a TCP listener to 127.0.0.1 on a port the system picks.
  // Fails with "Could not start the sign-in listener: " + cause.
  static Result<LoopbackServer> bind();

  std::uint16_t port() const { return port_; }
  int native_handle() const { return listener_.get(); }

  // Waits for the browser's request to the callback path, answers it with the success page and
  // returns the full redirect URL (query included). Other paths get 404 and malformed request
  // lines 400, and the wait goes on. A connection that stays silent for the read time-out,
  // resets, or sends a request line that is not UTF-8 is closed, and the wait goes on too:
  // browsers open idle speculative connections to the redirect host. Ends with
  // "SIGN_IN_CANCELLED" once `cancel` is raised, "Sign-in timed out. Please try again." at the
  // deadline, or one of the listener's failure texts. Consumes the server: the socket is closed
  // when this returns. Given the pending sign-in's `state`, a callback carrying any other state
  // (or none) gets a 400 page and the wait goes on, so a forged request cannot end the sign-in.
  Result<std::string> wait_for_redirect(CancelFlag& cancel, const WaitLimits& limits = {},
                                        const std::optional<std::string>& state = std::nullopt) &&;

 private:
  LoopbackServer(UniqueFd listener, std::uint16_t port)
      : listener_(std::move(listener)), port_(port) {}

  UniqueFd listener_;
  std::uint16_t port_ = 0;
};

// True for an IPv4 address (host byte order) inside 127.0.0.0/8.
bool is_loopback_address(std::uint32_t ipv4);

// Writes one answer (status line, headers, body) to a connection; write errors are ignored.
void respond(int connection, int code, std::string_view body);

// What one connection came to.
struct Handled {
  enum class Kind { Redirect, Answered, Unread } kind = Kind::Answered;
  std::string text;  // the redirect URL, or why the request line could not be read
};

// Reads the request line of one accepted connection and answers it: Redirect for a callback
// (carrying `state` when one is given), Answered for a wrong path, a callback of another state
// or a malformed or oversized line (400/404 sent), Unread when the
// peer stayed silent, reset or sent bytes that are not UTF-8 (nothing sent). Fails only on a
// cancel or when the connection cannot be set up. Does not close the connection.
Result<Handled> handle_connection(int connection, std::uint16_t port, const WaitLimits& limits,
                                  CancelFlag& cancel,
                                  const std::optional<std::string>& state = std::nullopt);

}  // namespace brevora::loopback
