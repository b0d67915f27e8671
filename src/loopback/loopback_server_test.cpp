/*
 * Exercises the listener over real sockets: a wait runs on a second thread while the test thread
 * plays the browser and then collects the outcome from a future. The fixture holds the port and
 * the cancel flag both sides use, and compares the number of open descriptors before and after
 * each test. Cases that must not end the wait check that the future is still pending and mostly
 * follow up with a genuine callback on the same listener.
 */
#include "loopback/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "loopback/callback_request.h"
#include "loopback/testing/socket_test_support.h"

namespace brevora::loopback {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::connect_to;
using testing::count_open_fds;
using testing::port_accepts;
using testing::round_trip;

// In field order: 30 s overall, 200 ms poll interval, 2 s for a connection to deliver its request
// line.
constexpr WaitLimits kQuick{30s, 200ms, 2s};

class LoopbackWait : public ::testing::Test {
 protected:
  // The eventfd of cancel_ is opened before SetUp and closed after TearDown, so it appears in both
  // counts. Sockets held by a test body are gone by TearDown, because its locals are destroyed
  // first.
  void SetUp() override { fds_before_ = count_open_fds(); }
  void TearDown() override { EXPECT_EQ(count_open_fds(), fds_before_) << "descriptor leaked"; }

  // Binds a listener and starts waiting on another thread.
  std::future<Result<std::string>> start_wait(const WaitLimits& limits = kQuick,
                                              std::optional<std::string> state = std::nullopt) {
    // Binding happens on the calling thread, so port_ is set and the kernel already queues
    // connections when this returns; a test may connect before the other thread reaches accept.
    auto server = LoopbackServer::bind();
    EXPECT_TRUE(server.has_value());
    port_ = server->port();
    // The lambda owns the server but reaches cancel_ through the fixture. That holds because a
    // future from std::async blocks in its destructor until the wait has ended.
    return std::async(std::launch::async,
                      [this, s = std::move(*server), limits, state = std::move(state)]() mutable {
                        return std::move(s).wait_for_redirect(cancel_, limits, state);
                      });
  }

  CancelFlag cancel_;
  // The port of the latest start_wait; a test that binds its own server leaves it at 0.
  std::uint16_t port_ = 0;
  int fds_before_ = 0;
};

TEST_F(LoopbackWait, BindsAnEphemeralPortOnLoopbackOnly) {
  auto server = LoopbackServer::bind();
  ASSERT_TRUE(server.has_value()) << server.error();
  EXPECT_GT(server->port(), 0);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(server->native_handle(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  EXPECT_EQ(addr.sin_family, AF_INET);
  EXPECT_EQ(ntohl(addr.sin_addr.s_addr), INADDR_LOOPBACK);
  // Works although nobody calls accept: the kernel completes the handshake into the listen
  // backlog.
  EXPECT_TRUE(port_accepts(server->port()));
}

TEST_F(LoopbackWait, DroppingTheServerClosesItsPort) {
  std::uint16_t port = 0;
  {
    auto server = LoopbackServer::bind();
    ASSERT_TRUE(server.has_value());
    port = server->port();
    LoopbackServer moved = std::move(*server);  // ownership moves, the socket stays open
    EXPECT_TRUE(port_accepts(port));
  }
  EXPECT_FALSE(port_accepts(port));
}

struct CallbackCase {
  // The exact bytes sent, and below it the path and query the returned URL must end with.
  const char* request;
  const char* target;
};
// Escapes the CR and LF of the request, so a failing case is readable in the output.
void PrintTo(const CallbackCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.request);
}

class CallbackRequest : public LoopbackWait, public ::testing::WithParamInterface<CallbackCase> {};

// The port check has to follow wait.get(): the listener closes as wait_for_redirect returns, which
// is before the future becomes ready.
TEST_P(CallbackRequest, ReturnsTheFullUrlAndShowsTheSuccessPage) {
  auto wait = start_wait();
  EXPECT_EQ(round_trip(port_, GetParam().request), signed_in_response());
  auto result = wait.get();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, redirect_url(port_, GetParam().target));
  EXPECT_FALSE(port_accepts(port_));
}

// A denied sign-in is a redirect like any other here, its error left in the query for the caller.
// The lower-case method is accepted too.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallbackRequest,
    ::testing::Values(
        CallbackCase{"GET /oauth/callback?code=abc&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "User-Agent: test\r\nAccept: */*\r\n\r\n",
                     "/oauth/callback?code=abc&state=xyz"},
        CallbackCase{"GET /oauth/callback?error=access_denied&error_description=No&state=xyz "
                     "HTTP/1.1\r\n\r\n",
                     "/oauth/callback?error=access_denied&error_description=No&state=xyz"},
        CallbackCase{"get /oauth/callback?code=abc HTTP/1.1\r\n\r\n", "/oauth/callback?code=abc"},
        // Only the request line is read: a body that never comes does not matter.
        CallbackCase{"GET /oauth/callback?code=1 HTTP/1.1\r\nContent-Length: 100000\r\n\r\nx",
                     "/oauth/callback?code=1"}));

TEST_F(LoopbackWait, OtherRequestsAreAnsweredAndTheWaitGoesOn) {
  auto wait = start_wait();
  // Raw request and full expected response, all sent to the same wait in turn. A POST to the
  // callback path counts as malformed (400), not as an unknown path (404).
  const std::pair<std::string, std::string> cases[] = {
      {"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", not_found_response()},
      {"POST /oauth/callback?code=abc HTTP/1.1\r\n\r\n", bad_request_response()},
      {"garbage\r\n", bad_request_response()},
      {"", bad_request_response()},  // connects and closes at once
      {std::string(3 * kReadBufferSize, 'A'), bad_request_response()},  // oversized line
      {std::string("GET /") + std::string(2 * kReadBufferSize, 'x') + " HTTP/1.1\r\n",
       bad_request_response()},
  };
  for (const auto& [request, answer] : cases) {
    // round_trip would send nothing and sit until the 2 s read time-out closed the connection
    // unanswered. The half-close delivers an end of stream instead, which is answered with 400.
    if (request.empty()) {
      auto fd = connect_to(port_);
      ::shutdown(fd.get(), SHUT_WR);
      EXPECT_EQ(testing::read_to_end(fd.get()), answer);
    } else {
      EXPECT_EQ(round_trip(port_, request), answer) << request.substr(0, 40);
    }
    // A timeout status after zero seconds means the wait is still running.
    EXPECT_EQ(wait.wait_for(0s), std::future_status::timeout) << request.substr(0, 40);
  }
  EXPECT_EQ(round_trip(port_, "GET /oauth/callback?code=z HTTP/1.1\r\n\r\n"), signed_in_response());
  EXPECT_EQ(wait.get().value(), redirect_url(port_, "/oauth/callback?code=z"));
}

// A request to the callback path that does not carry the pending sign-in's state (a page in
// the browser probing the port, an old tab) is turned away; the real redirect still signs in.
TEST_F(LoopbackWait, ACallbackOfAnotherStateIsRefusedAndTheWaitGoesOn) {
  // The state holds characters that need escaping, so the comparison is shown to use the decoded
  // value: in s%251+x, %25 gives a percent sign and + a space, which yields this text.
  auto wait = start_wait(kQuick, "s%1 x");
  const std::string refused = build_response(400, "Bad Request", kForeignCallbackText);
  // Refused in turn: a different value, no state, an empty one, one with an extra character (it
  // decodes to "s%1 x2"), a wrong value ahead of the right one, and the right one placed in the
  // fragment, which is not part of the query.
  for (const char* target :
       {"/oauth/callback?code=abc&state=other", "/oauth/callback?code=abc",
        "/oauth/callback?error=access_denied&state=", "/oauth/callback?code=abc&state=s%251%20x2",
        "/oauth/callback?code=abc&state=other&state=s%251+x", "/oauth/callback#state=s%251+x"}) {
    EXPECT_EQ(round_trip(port_, std::string("GET ") + target + " HTTP/1.1\r\n\r\n"), refused)
        << target;
    EXPECT_EQ(wait.wait_for(0s), std::future_status::timeout) << target;
  }
  const std::string real = "/oauth/callback?code=abc&state=s%251+x";
  EXPECT_EQ(round_trip(port_, "GET " + real + " HTTP/1.1\r\n\r\n"), signed_in_response());
  EXPECT_EQ(wait.get().value(), redirect_url(port_, real));
}

// Browsers open speculative connections that never send anything; none of these may end the
// sign-in that follows on another connection.
struct BadConnection {
  // Becomes the suffix of the test's name, so it is limited to letters, digits and underscores.
  const char* name;
  // Takes the descriptor by reference so that a case may close it itself.
  std::function<void(UniqueFd&)> act;
};
void PrintTo(const BadConnection& c, std::ostream* os) { *os << c.name; }

class BadConnectionThenCallback : public LoopbackWait,
                                  public ::testing::WithParamInterface<BadConnection> {};

TEST_P(BadConnectionThenCallback, IsClosedUnansweredAndTheRealCallbackSignsIn) {
  // The read time-out is cut to 1 s because the silent and drip-feeding cases have to run into it.
  auto wait = start_wait(WaitLimits{30s, 200ms, 1s});
  auto bad = connect_to(port_);
  GetParam().act(bad);
  // The reset case has already closed its end and has nothing left to read.
  if (bad.valid()) {
    EXPECT_EQ(testing::read_to_end(bad.get()), "");  // closed without an answer
  }
  EXPECT_EQ(wait.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(round_trip(port_, "GET /oauth/callback?code=real HTTP/1.1\r\n\r\n"),
            signed_in_response());
  auto result = wait.get();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, redirect_url(port_, "/oauth/callback?code=real"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadConnectionThenCallback,
    ::testing::Values(BadConnection{"silent", [](UniqueFd&) {}},
                      BadConnection{"drip_feeding",
                                    [](UniqueFd& fd) {
                                      // Held to the read time-out as a whole, not per byte.
                                      for (int i = 0; i < 15; ++i) {
                                        // Fifteen bytes at 100 ms intervals take 1.5 s, beyond the
                                        // 1 s allowed; a limit renewed by each byte would never
                                        // expire during the loop.
                                        testing::send_all(fd.get(), "G");
                                        std::this_thread::sleep_for(100ms);
                                      }
                                    }},
                      BadConnection{"not_utf8",
                                    [](UniqueFd& fd) {
                                      // 0xC3 opens a two-byte sequence, but 0x28 is not a
                                      // continuation byte (0x80 to 0xBF), so the line is invalid
                                      // UTF-8.
                                      testing::send_all(
                                          fd.get(),
                                          "GET /oauth/callback?x=\xC3\x28 HTTP/1.1\r\n\r\n");
                                    }},
                      BadConnection{"reset",
                                    [](UniqueFd& fd) {
                                      // Lingering switched on with a time of 0 makes close drop
                                      // the connection at once.
                                      const linger hard{1, 0};
                                      ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &hard,
                                                   sizeof hard);
                                      testing::send_all(fd.get(), "GE");
                                      fd.reset();  // RST instead of FIN
                                    }}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(LoopbackWait, NothingBeforeTheDeadlineTimesOutAndClosesThePort) {
  // The first poll sleeps 200 ms, and the second is cut to the roughly 100 ms that remain.
  auto wait = start_wait(WaitLimits{300ms, 200ms, 2s});
  auto result = wait.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Sign-in timed out. Please try again.");
  EXPECT_FALSE(port_accepts(port_));
}

TEST_F(LoopbackWait, ACancelEndsTheWaitAtOnce) {
  for (const bool with_silent_client : {false, true}) {
    auto wait = start_wait();
    UniqueFd silent;
    if (with_silent_client) {
      silent = connect_to(port_);  // even while a connection is being read
    }
    // Gives the other thread time to settle in its poll, on the listener or on the silent
    // connection.
    std::this_thread::sleep_for(300ms);
    const auto cancelled_at = Clock::now();
    cancel_.raise();
    // 250 ms lies well below the 2 s read time-out, so a cancel that had to outwait the silent
    // client would fail here. Asserting first also keeps get() from blocking.
    ASSERT_EQ(wait.wait_for(250ms), std::future_status::ready)
        << "with silent client: " << with_silent_client;
    auto result = wait.get();
    EXPECT_LT(Clock::now() - cancelled_at, 250ms);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "SIGN_IN_CANCELLED");
    EXPECT_FALSE(port_accepts(port_));
  }
}

TEST_F(LoopbackWait, APendingCancelIsTakenOnce) {
  // The first wait takes the flag before it ever polls, so the eventfd stays readable. The second
  // wait's first poll therefore returns at once, drains it, finds no flag and carries on to its
  // deadline.
  cancel_.raise();
  auto first = start_wait();
  EXPECT_EQ(first.get().error(), "SIGN_IN_CANCELLED");
  auto second = start_wait(WaitLimits{300ms, 200ms, 2s});
  EXPECT_EQ(second.get().error(), "Sign-in timed out. Please try again.");
}

TEST(LoopbackAddress, AcceptsOnly127Slash8) {
  EXPECT_TRUE(is_loopback_address(0x7F000001));
  EXPECT_TRUE(is_loopback_address(0x7FFFFFFE));
  EXPECT_FALSE(is_loopback_address(0xC0A80001));
  EXPECT_FALSE(is_loopback_address(0x80000001));
  EXPECT_FALSE(is_loopback_address(0));
}

}  // namespace
}  // namespace brevora::loopback
