/*
 * Drives the registration through a fake backend, a recording window host and a real command
 * router, then compares the three places a failure shows up: standard error, the hotkey_status
 * answer and the emitted event. The fake keeps the callbacks it is given, so a test can press keys
 * or deliver an answer after set-up has returned. Each test captures standard error before
 * registering, because a refusal may be logged during that call.
 */
#include "hotkey/quick_add_hotkey.h"

#include <gtest/gtest.h>

#include <optional>

#include "lib/windows/testing/recording_window_host.h"

namespace brevora::hotkey {
namespace {

// Answers at once, as a key grab does, unless told to hold the answer, as a portal asking the
// user does.
struct FakeBackend final : HotkeyBackend {
  // Empty means the registration succeeds; it is read only when the answer is given at once.
  std::optional<HotkeyFailure> refuse;
  bool answer_later = false;
  std::optional<Accelerator> registered;
  KeyHandler handler;
  // Filled only with answer_later; the test then calls it to play the late answer.
  RegisterDone pending;
  void register_hotkey(const Accelerator& accelerator, KeyHandler h, RegisterDone done) override {
    registered = accelerator;
    handler = std::move(h);
    if (answer_later) {
      pending = std::move(done);
    } else {
      done(refuse ? HotkeyResult(tl::unexpected(*refuse)) : HotkeyResult{});
    }
  }
};

class QuickAddHotkeyTest : public ::testing::Test {
 protected:
  // Asks through the router as a window would. The callback writes to a local variable, so the
  // answer has to arrive before dispatch returns.
  Json status() {
    std::optional<CommandResult> out;
    router.dispatch("hotkey_status", Json::object(), CallContext{"main"},
                    [&](CommandResult r) { out = std::move(r); });
    // Checks two things: that an answer came, and that it is a success rather than a command
    // error.
    EXPECT_TRUE(out && *out);
    return std::get<Json>(**out);
  }

  FakeBackend backend;
  // Declared before the router, so it is destroyed after it; the command handler holds a reference
  // to it.
  HotkeyStatus hotkey_status;
  brevora::testing::RecordingWindowHost host;
  CommandRouter router;
  int presses = 0;
};

TEST_F(QuickAddHotkeyTest, RegisteredShortcutRunsOnPressOnly) {
  register_hotkey_commands(router, hotkey_status);
  ::testing::internal::CaptureStderr();
  register_quick_add_shortcut(backend, hotkey_status, host, [this] { ++presses; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(backend.registered);
  // CmdOrCtrl resolves to Control here, and the key name is stored in lower case.
  EXPECT_EQ(*backend.registered, (Accelerator{kControl | kShift, "space"}));

  backend.handler(KeyState::Pressed);
  backend.handler(KeyState::Released);
  backend.handler(KeyState::Pressed);
  // Two presses and one release give 2: the release does not count.
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(status(), Json(nullptr));
  EXPECT_TRUE(host.events.empty());
}

// The payload expected in both the event and the status, so one helper serves both comparisons.
Json failure(const char* reason) {
  return Json{{"accelerator", "CmdOrCtrl+Shift+Space"}, {"reason", reason}};
}

TEST_F(QuickAddHotkeyTest, RefusedShortcutIsReportedThreeWays) {
  register_hotkey_commands(router, hotkey_status);
  backend.refuse = {HotkeyFailureReason::InUse,
                    "Control+Shift+Space is already taken by another application"};
  ::testing::internal::CaptureStderr();
  register_quick_add_shortcut(backend, hotkey_status, host, [this] { ++presses; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[brevora-tasks] quick-add hotkey unavailable (CmdOrCtrl+Shift+Space): "
            "Control+Shift+Space is already taken by another application\n");
  EXPECT_EQ(status(), failure("in-use"));
  // The size is asserted first because the next lines index the list; "*" stands for an event sent
  // to all windows.
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].first, "*");
  EXPECT_EQ(host.events[0].second,
            (Json{{"event", "hotkey-unavailable"}, {"payload", failure("in-use")}}));
  EXPECT_EQ(presses, 0);
}

// The interface words each kind of failure its own way, so the kind travels with the event.
TEST(QuickAddHotkeyReasons, EventAndStatusNameTheKindOfFailure) {
  const struct {
    HotkeyFailureReason reason;
    const char* name;
  } cases[] = {
      {HotkeyFailureReason::InUse, "in-use"},      {HotkeyFailureReason::NoPortal, "no-portal"},
      {HotkeyFailureReason::Declined, "declined"}, {HotkeyFailureReason::Revoked, "revoked"},
      {HotkeyFailureReason::Failed, "failed"},
  };
  // Everything is built anew for each reason, so no stored failure or recorded event carries over
  // from the row before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackend backend;
    backend.refuse = {c.reason, "why"};
    HotkeyStatus status;
    brevora::testing::RecordingWindowHost host;
    CommandRouter router;
    register_hotkey_commands(router, status);
    ::testing::internal::CaptureStderr();
    register_quick_add_shortcut(backend, status, host, [] {});
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].second["payload"], failure(c.name));
    std::optional<CommandResult> out;
    router.dispatch("hotkey_status", Json::object(), CallContext{"main"},
                    [&](CommandResult r) { out = std::move(r); });
    ASSERT_TRUE(out && *out);
    EXPECT_EQ(std::get<Json>(**out), failure(c.name));
  }
}

TEST_F(QuickAddHotkeyTest, RefusalThatComesAfterSetUpIsReportedThen) {
  register_hotkey_commands(router, hotkey_status);
  backend.answer_later = true;
  ::testing::internal::CaptureStderr();
  register_quick_add_shortcut(backend, hotkey_status, host, [this] { ++presses; });
  // While the answer is outstanding nothing is reported: the status is null, just as for a working
  // hotkey.
  EXPECT_EQ(status(), Json(nullptr));
  EXPECT_TRUE(host.events.empty());

  ASSERT_TRUE(backend.pending);
  // Runs after register_quick_add_shortcut has returned, so it relies on the status and host
  // references captured there still being valid.
  backend.pending(hotkey_fail(HotkeyFailureReason::Declined, "the user declined the shortcut"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[brevora-tasks] quick-add hotkey unavailable (CmdOrCtrl+Shift+Space): "
            "the user declined the shortcut\n");
  EXPECT_EQ(status(), failure("declined"));
  EXPECT_EQ(host.events.size(), 1u);
}

TEST_F(QuickAddHotkeyTest, ShortcutLostAfterItWorkedIsReportedThen) {
  register_hotkey_commands(router, hotkey_status);
  backend.answer_later = true;
  ::testing::internal::CaptureStderr();
  register_quick_add_shortcut(backend, hotkey_status, host, [this] { ++presses; });
  ASSERT_TRUE(backend.pending);
  // The one callback is called twice, first with success and then with the loss, as a backend does
  // whose shortcut is revoked later.
  const RegisterDone done = backend.pending;
  done({});
  EXPECT_EQ(status(), Json(nullptr));
  EXPECT_TRUE(host.events.empty());

  done(hotkey_fail(HotkeyFailureReason::Revoked, "the desktop portal closed the shortcut session"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[brevora-tasks] quick-add hotkey unavailable (CmdOrCtrl+Shift+Space): "
            "the desktop portal closed the shortcut session\n");
  EXPECT_EQ(status(), failure("revoked"));
  // Exactly one event: the earlier success sent none.
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].second,
            (Json{{"event", "hotkey-unavailable"}, {"payload", failure("revoked")}}));
}

}  // namespace
}  // namespace brevora::hotkey
