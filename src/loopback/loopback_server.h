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

// Process-wide. Set by cancel_oauth_listener; a running wait exchanges it with false and ends
// with "SIGN_IN_CANCELLED" when it was set. Sequentially consistent.
extern std::atomic<bool> cancel_requested;

// Sets cancel_requested and wakes a running wait at once (it would otherwise notice within the
// poll interval).
void request_cancel();
// Forgets an earlier cancel: clears cancel_requested and its wake-up.
void forget_cancel();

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
  // lines 400, and the wait goes on. Ends with "SIGN_IN_CANCELLED" once cancel_requested is
  // seen, "Sign-in timed out. Please try again." at the deadline, or one of the listener's
  // failure texts. Consumes the server: the socket is closed when this returns.
  Result<std::string> wait_for_redirect(const WaitLimits& limits = {}) &&;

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

// Reads the request line of one accepted connection and answers it. Returns the redirect URL
// for a callback, nullopt when the wait should go on (wrong path, malformed or oversized
// request line), or the error that ends the wait. Does not close the connection.
Result<std::optional<std::string>> handle_connection(int connection, std::uint16_t port,
                                                     const WaitLimits& limits);

}  // namespace brevora::loopback
