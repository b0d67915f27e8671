/*
 * Runs the sign-in slot against real loopback ports: a test starts a listener, waits for the
 * redirect on a second thread, plays the browser with a hand-written request and compares both the
 * answer and the result. The fixture counts open descriptors before and after each test, so a wait
 * has to be over before tear-down. Short sleeps give the waiting thread time to take the listener
 * where the order matters. The last test takes the same path through the router, with JSON
 * arguments and results.
 */
#include "loopback/loopback_commands.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "lib/testing/dispatch.h"
#include "loopback/callback_request.h"
#include "loopback/testing/socket_test_support.h"

namespace brevora::loopback {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::count_open_fds;
using testing::port_accepts;
using testing::round_trip;

constexpr WaitLimits kQuick{30s, 200ms, 2s};

class SignInCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)g_main_context_default();  // GLib's own wake-up descriptor is not ours to count
    fds_before_ = count_open_fds();
  }
  void TearDown() override {
    // The slot goes first, because a listener that a test left armed holds its socket until then
    // and would be counted as a leak.
    state_.reset();
    EXPECT_EQ(count_open_fds(), fds_before_) << "descriptor leaked";
  }

  // The async policy forces a real thread; a deferred call would not start waiting until get().
  // The limits are copied into the lambda, since the caller's object may be gone when the thread
  // runs. The slot is used through state_, so it must not be reset while a wait is running.
  std::future<Result<std::string>> await_async(const WaitLimits& limits = kQuick) {
    return std::async(std::launch::async,
                      [this, limits] { return state_->await_redirect(limits); });
  }

  std::unique_ptr<SignInSlot> state_ = std::make_unique<SignInSlot>();
  int fds_before_ = 0;
};

TEST_F(SignInCommands, StartAnswersTheHandleAndArmsThePort) {
  auto handle = state_->start();
  ASSERT_TRUE(handle.has_value()) << handle.error();
  EXPECT_EQ(handle->redirect_uri,
            "http://127.0.0.1:" + std::to_string(handle->port) + "/oauth/callback");
  EXPECT_EQ(to_json(*handle),
            (Json{{"redirectUri", handle->redirect_uri}, {"port", handle->port}}));
  // The port accepts connections as soon as start() returns, before anyone awaits. Tests can
  // therefore send the request without first making sure that the wait has begun.
  EXPECT_TRUE(port_accepts(handle->port));
}

TEST_F(SignInCommands, AwaitWithoutStartFailsAtOnce) {
  EXPECT_EQ(state_->await_redirect().error(), "No sign-in is in progress.");
}

TEST_F(SignInCommands, StartThenAwaitReturnsTheRedirect) {
  const auto handle = state_->start().value();
  auto wait = await_async();
  EXPECT_EQ(round_trip(handle.port, "GET /oauth/callback?code=abc&state=xyz HTTP/1.1\r\n\r\n"),
            signed_in_response());
  EXPECT_EQ(wait.get().value(), handle.redirect_uri + "?code=abc&state=xyz");
  // The wait used up its listener: the port is closed and the slot is empty, so one start serves
  // one redirect.
  EXPECT_FALSE(port_accepts(handle.port));
  EXPECT_EQ(state_->await_redirect().error(), "No sign-in is in progress.");
}

TEST_F(SignInCommands, ANewStartReplacesAnArmedListener) {
  const auto first = state_->start().value();
  const auto second = state_->start().value();
  // The second listener is bound while the first is still open; only then is the first one closed.
  EXPECT_FALSE(port_accepts(first.port));
  EXPECT_TRUE(port_accepts(second.port));
}

TEST_F(SignInCommands, CancelBeforeAwaitClosesThePortAndForgetsTheSignIn) {
  const auto handle = state_->start().value();
  state_->cancel();
  EXPECT_FALSE(port_accepts(handle.port));
  EXPECT_EQ(state_->await_redirect().error(), "No sign-in is in progress.");

  // That cancel does not end the next sign-in's wait.
  const auto next = state_->start().value();
  auto wait = await_async();
  // A result within this time would mean that the earlier cancel had reached the new wait.
  EXPECT_EQ(wait.wait_for(400ms), std::future_status::timeout);
  round_trip(next.port, "GET /oauth/callback?code=n HTTP/1.1\r\n\r\n");
  EXPECT_EQ(wait.get().value(), next.redirect_uri + "?code=n");
}

TEST_F(SignInCommands, CancelDuringAwaitEndsItWithinAQuarterSecond) {
  const auto handle = state_->start().value();
  auto wait = await_async();
  // Lets the other thread take the listener. If the cancel came first, it would close the stored
  // listener and the await would fail with "No sign-in is in progress." instead.
  std::this_thread::sleep_for(300ms);
  const auto cancelled_at = Clock::now();
  state_->cancel();
  ASSERT_EQ(wait.wait_for(250ms), std::future_status::ready);
  EXPECT_LT(Clock::now() - cancelled_at, 250ms);
  EXPECT_EQ(wait.get().error(), "SIGN_IN_CANCELLED");
  EXPECT_FALSE(port_accepts(handle.port));
}

TEST_F(SignInCommands, CancelRightAfterTheAwaitTookTheListenerIsNotLost) {
  // Repeated to meet both orders. If the cancel wins, the slot is empty when the await looks; if
  // the await wins, its flag is already registered and gets raised. Were the take and the
  // registration two separate steps, a cancel between them would find neither.
  for (int round = 0; round < 20; ++round) {
    state_->start().value();
    auto wait = await_async(WaitLimits{5s, 200ms, 2s});
    // Races the take; either the await finds nothing or its wait is cancelled.
    state_->cancel();
    // Also ends the round: no wait is left running when the next start comes.
    auto result = wait.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error() == "SIGN_IN_CANCELLED" ||
                result.error() == "No sign-in is in progress.")
        << result.error();
  }
}

TEST_F(SignInCommands, TwoAwaitsAfterOneStart) {
  const auto handle = state_->start().value();
  auto first = await_async();
  std::this_thread::sleep_for(100ms);  // the first takes the listener
  const auto started = Clock::now();
  // Runs on the test's own thread, so the time check below would catch it waiting instead of
  // failing. The first wait must be unharmed, which the redirect after it shows.
  EXPECT_EQ(state_->await_redirect().error(), "No sign-in is in progress.");
  EXPECT_LT(Clock::now() - started, 100ms);
  round_trip(handle.port, "GET /oauth/callback?code=1 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(first.get().value(), handle.redirect_uri + "?code=1");
}

TEST_F(SignInCommands, DroppingTheSlotClosesTheStoredListener) {
  const auto handle = state_->start().value();
  EXPECT_TRUE(port_accepts(handle.port));
  // Resets the slot in mid-test, with the listener still stored; the second reset in TearDown then
  // finds nothing to do.
  state_.reset();
  EXPECT_FALSE(port_accepts(handle.port));
}

TEST_F(SignInCommands, AnOldSignInTidyingUpLeavesANewerOneAlone) {
  // The user cancels the first sign-in and starts another at once; the first one's clean-up
  // (a cancel naming its own port) arrives only then, once while the second is armed and once
  // while it waits.
  const auto first = state_->start().value();
  auto first_wait = await_async();
  std::this_thread::sleep_for(100ms);
  state_->cancel();
  EXPECT_EQ(first_wait.get().error(), "SIGN_IN_CANCELLED");

  const auto second = state_->start().value();
  // The second listener is in the slot here, and its port is not the one named, so it stays open.
  state_->cancel(first.port);
  EXPECT_TRUE(port_accepts(second.port));
  auto second_wait = await_async();
  std::this_thread::sleep_for(100ms);
  // The same cancel again, now that the second listener has moved from the slot into a running
  // wait. This goes through the other half of cancel(), the loop over the waits.
  state_->cancel(first.port);
  EXPECT_EQ(second_wait.wait_for(400ms), std::future_status::timeout);
  // Still waiting is not enough: the redirect must also get through and be returned.
  round_trip(second.port, "GET /oauth/callback?code=2 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(second_wait.get().value(), second.redirect_uri + "?code=2");
}

TEST_F(SignInCommands, RoundTripThroughTheRouter) {
  CommandRouter router;
  register_loopback_commands(router, *state_);
  const auto started = brevora::testing::call(router, "start_oauth_listener");
  ASSERT_TRUE(started && started->has_value());
  // Two dereferences: the outer optional tells whether an answer came at all, the inner result
  // whether the command succeeded.
  const Json handle = std::get<Json>(**started);
  const auto port = handle.at("port").get<std::uint16_t>();
  // Comparing the dumped text fixes the order of the keys as well as their values.
  EXPECT_EQ(handle.dump(), R"({"redirectUri":")" + redirect_uri(port) + R"(","port":)" +
                               std::to_string(port) + "}");

  std::optional<CommandResult> redirect;
  router.dispatch("await_oauth_redirect", Json::object(), CallContext{"main"},
                  [&](CommandResult r) { redirect = std::move(r); });
  // The browser has a thread of its own, so this one is free to pump until the command's answer
  // arrives.
  std::thread browser(
      [port] { round_trip(port, "GET /oauth/callback?code=abc&state=xyz HTTP/1.1\r\n\r\n"); });
  brevora::testing::pump_until([&] { return redirect.has_value(); });
  browser.join();
  ASSERT_TRUE(redirect && redirect->has_value());
  EXPECT_EQ(std::get<Json>(**redirect), Json(redirect_uri(port) + "?code=abc&state=xyz"));

  // A cancel naming another port leaves the armed listener; one without a port closes it.
  auto next = state_->start().value();
  // The order matters, because both rounds act on the same listener. The first names the finished
  // sign-in's port and must leave it open; the second has no port and closes it. The expected
  // value is therefore true, then false.
  for (const Json& args : {Json{{"port", port}}, Json::object()}) {
    const auto cancelled = brevora::testing::call(router, "cancel_oauth_listener", args);
    ASSERT_TRUE(cancelled && cancelled->has_value());
    EXPECT_EQ(std::get<Json>(**cancelled), Json(nullptr));
    EXPECT_EQ(port_accepts(next.port), args.contains("port")) << args.dump();
  }
}

}  // namespace
}  // namespace brevora::loopback
