#include "hotkey/quick_add_hotkey.h"

#include <gtest/gtest.h>

#include <optional>

#include "tray/testing/recording_window_host.h"

namespace brevora::hotkey {
namespace {

// Answers at once, as a key grab does, unless told to hold the answer, as a portal asking the
// user does.
struct FakeBackend final : HotkeyBackend {
  std::optional<std::string> refuse;
  bool answer_later = false;
  std::optional<Accelerator> registered;
  KeyHandler handler;
  RegisterDone pending;
  void register_hotkey(const Accelerator& accelerator, KeyHandler h, RegisterDone done) override {
    registered = accelerator;
    handler = std::move(h);
    if (answer_later) {
      pending = std::move(done);
    } else {
      done(refuse ? Result<void>(fail(*refuse)) : Result<void>{});
    }
  }
};

class QuickAddHotkeyTest : public ::testing::Test {
 protected:
  Json status() {
    std::optional<CommandResult> out;
    router.dispatch("hotkey_status", Json::object(), CallContext{"main"},
                    [&](CommandResult r) { out = std::move(r); });
    EXPECT_TRUE(out && *out);
    return std::get<Json>(**out);
  }

  FakeBackend backend;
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
  EXPECT_EQ(*backend.registered, (Accelerator{kControl | kShift, "space"}));

  backend.handler(KeyState::Pressed);
  backend.handler(KeyState::Released);
  backend.handler(KeyState::Pressed);
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(status(), Json(nullptr));
  EXPECT_TRUE(host.events.empty());
}

TEST_F(QuickAddHotkeyTest, RefusedShortcutIsReportedThreeWays) {
  register_hotkey_commands(router, hotkey_status);
  backend.refuse = "Control+Shift+Space is already taken by another application";
  ::testing::internal::CaptureStderr();
  register_quick_add_shortcut(backend, hotkey_status, host, [this] { ++presses; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[brevora-tasks] quick-add hotkey unavailable (CmdOrCtrl+Shift+Space): "
            "Control+Shift+Space is already taken by another application\n");
  EXPECT_EQ(status(), Json("CmdOrCtrl+Shift+Space"));
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].first, "*");
  EXPECT_EQ(host.events[0].second,
            (Json{{"event", "hotkey-unavailable"}, {"payload", "CmdOrCtrl+Shift+Space"}}));
  EXPECT_EQ(presses, 0);
}

TEST_F(QuickAddHotkeyTest, RefusalThatComesAfterSetUpIsReportedThen) {
  register_hotkey_commands(router, hotkey_status);
  backend.answer_later = true;
  ::testing::internal::CaptureStderr();
  register_quick_add_shortcut(backend, hotkey_status, host, [this] { ++presses; });
  EXPECT_EQ(status(), Json(nullptr));
  EXPECT_TRUE(host.events.empty());

  ASSERT_TRUE(backend.pending);
  backend.pending(fail("the user declined the shortcut"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[brevora-tasks] quick-add hotkey unavailable (CmdOrCtrl+Shift+Space): "
            "the user declined the shortcut\n");
  EXPECT_EQ(status(), Json("CmdOrCtrl+Shift+Space"));
  EXPECT_EQ(host.events.size(), 1u);
}

TEST_F(QuickAddHotkeyTest, ShortcutLostAfterItWorkedIsReportedThen) {
  register_hotkey_commands(router, hotkey_status);
  backend.answer_later = true;
  ::testing::internal::CaptureStderr();
  register_quick_add_shortcut(backend, hotkey_status, host, [this] { ++presses; });
  ASSERT_TRUE(backend.pending);
  const RegisterDone done = backend.pending;
  done({});
  EXPECT_EQ(status(), Json(nullptr));
  EXPECT_TRUE(host.events.empty());

  done(fail("the desktop portal closed the shortcut session"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[brevora-tasks] quick-add hotkey unavailable (CmdOrCtrl+Shift+Space): "
            "the desktop portal closed the shortcut session\n");
  EXPECT_EQ(status(), Json("CmdOrCtrl+Shift+Space"));
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].second,
            (Json{{"event", "hotkey-unavailable"}, {"payload", "CmdOrCtrl+Shift+Space"}}));
}

}  // namespace
}  // namespace brevora::hotkey
