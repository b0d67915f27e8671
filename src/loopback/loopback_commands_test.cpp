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
#include "loopback/socket_test_support.h"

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
    forget_cancel();
    (void)g_main_context_default();  // GLib's own wake-up descriptor is not ours to count
    fds_before_ = count_open_fds();
  }
  void TearDown() override {
    slot_.reset();
    EXPECT_EQ(count_open_fds(), fds_before_) << "descriptor leaked";
  }

  std::future<Result<std::string>> await_async(const WaitLimits& limits = kQuick) {
    return std::async(std::launch::async,
                      [this, limits] { return await_oauth_redirect(*slot_, limits); });
  }

  std::unique_ptr<SignInSlot> slot_ = std::make_unique<SignInSlot>();
  int fds_before_ = 0;
};

TEST_F(SignInCommands, StartAnswersTheHandleAndArmsThePort) {
  auto handle = start_oauth_listener(*slot_);
  ASSERT_TRUE(handle.has_value()) << handle.error();
  EXPECT_EQ(handle->redirect_uri,
            "http://127.0.0.1:" + std::to_string(handle->port) + "/oauth/callback");
  EXPECT_EQ(to_json(*handle),
            (Json{{"redirectUri", handle->redirect_uri}, {"port", handle->port}}));
  EXPECT_TRUE(port_accepts(handle->port));
}

TEST_F(SignInCommands, AwaitWithoutStartFailsAtOnce) {
  EXPECT_EQ(await_oauth_redirect(*slot_).error(), "No sign-in is in progress.");
}

TEST_F(SignInCommands, StartThenAwaitReturnsTheRedirect) {
  const auto handle = start_oauth_listener(*slot_).value();
  auto wait = await_async();
  EXPECT_EQ(round_trip(handle.port, "GET /oauth/callback?code=abc&state=xyz HTTP/1.1\r\n\r\n"),
            signed_in_response());
  EXPECT_EQ(wait.get().value(), handle.redirect_uri + "?code=abc&state=xyz");
  EXPECT_FALSE(port_accepts(handle.port));
  EXPECT_EQ(await_oauth_redirect(*slot_).error(), "No sign-in is in progress.");
}

TEST_F(SignInCommands, ANewStartReplacesAnArmedListener) {
  const auto first = start_oauth_listener(*slot_).value();
  const auto second = start_oauth_listener(*slot_).value();
  EXPECT_FALSE(port_accepts(first.port));
  EXPECT_TRUE(port_accepts(second.port));
}

TEST_F(SignInCommands, CancelBeforeAwaitClosesThePortAndForgetsTheSignIn) {
  const auto handle = start_oauth_listener(*slot_).value();
  cancel_oauth_listener(*slot_);
  EXPECT_FALSE(port_accepts(handle.port));
  EXPECT_EQ(await_oauth_redirect(*slot_).error(), "No sign-in is in progress.");

  // That cancel does not end the next sign-in's wait.
  const auto next = start_oauth_listener(*slot_).value();
  auto wait = await_async();
  EXPECT_EQ(wait.wait_for(400ms), std::future_status::timeout);
  round_trip(next.port, "GET /oauth/callback?code=n HTTP/1.1\r\n\r\n");
  EXPECT_EQ(wait.get().value(), next.redirect_uri + "?code=n");
}

TEST_F(SignInCommands, CancelDuringAwaitEndsItWithinAQuarterSecond) {
  const auto handle = start_oauth_listener(*slot_).value();
  auto wait = await_async();
  std::this_thread::sleep_for(300ms);
  const auto cancelled_at = Clock::now();
  cancel_oauth_listener(*slot_);
  ASSERT_EQ(wait.wait_for(250ms), std::future_status::ready);
  EXPECT_LT(Clock::now() - cancelled_at, 250ms);
  EXPECT_EQ(wait.get().error(), "SIGN_IN_CANCELLED");
  EXPECT_FALSE(port_accepts(handle.port));
}

TEST_F(SignInCommands, CancelRightAfterTheAwaitTookTheListenerIsNotLost) {
  for (int round = 0; round < 20; ++round) {
    start_oauth_listener(*slot_).value();
    auto wait = await_async(WaitLimits{5s, 200ms, 2s});
    // Races the take; either the await finds nothing or its wait is cancelled.
    cancel_oauth_listener(*slot_);
    auto result = wait.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error() == "SIGN_IN_CANCELLED" ||
                result.error() == "No sign-in is in progress.")
        << result.error();
  }
}

TEST_F(SignInCommands, TwoAwaitsAfterOneStart) {
  const auto handle = start_oauth_listener(*slot_).value();
  auto first = await_async();
  std::this_thread::sleep_for(100ms);  // the first takes the listener
  const auto started = Clock::now();
  EXPECT_EQ(await_oauth_redirect(*slot_).error(), "No sign-in is in progress.");
  EXPECT_LT(Clock::now() - started, 100ms);
  round_trip(handle.port, "GET /oauth/callback?code=1 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(first.get().value(), handle.redirect_uri + "?code=1");
}

TEST_F(SignInCommands, DroppingTheSlotClosesTheStoredListener) {
  const auto handle = start_oauth_listener(*slot_).value();
  EXPECT_TRUE(port_accepts(handle.port));
  slot_.reset();
  EXPECT_FALSE(port_accepts(handle.port));
}

TEST_F(SignInCommands, RoundTripThroughTheRouter) {
  CommandRouter router;
  register_loopback_commands(router, *slot_);
  const auto started = brevora::testing::call(router, "start_oauth_listener");
  ASSERT_TRUE(started && started->has_value());
  const Json handle = std::get<Json>(**started);
  const auto port = handle.at("port").get<std::uint16_t>();
  EXPECT_EQ(handle.at("redirectUri"), redirect_uri(port));

  std::optional<CommandResult> redirect;
  router.dispatch("await_oauth_redirect", Json::object(), CallContext{"main"},
                  [&](CommandResult r) { redirect = std::move(r); });
  std::thread browser(
      [port] { round_trip(port, "GET /oauth/callback?code=abc&state=xyz HTTP/1.1\r\n\r\n"); });
  brevora::testing::pump_until([&] { return redirect.has_value(); });
  browser.join();
  ASSERT_TRUE(redirect && redirect->has_value());
  EXPECT_EQ(std::get<Json>(**redirect), Json(redirect_uri(port) + "?code=abc&state=xyz"));

  const auto cancelled = brevora::testing::call(router, "cancel_oauth_listener");
  ASSERT_TRUE(cancelled && cancelled->has_value());
  EXPECT_EQ(std::get<Json>(**cancelled), Json(nullptr));
}

}  // namespace
}  // namespace brevora::loopback
