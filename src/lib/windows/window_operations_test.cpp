/*
 * Runs the window operations and their commands against a RecordingWindowHost and compares the
 * logged calls or the resulting state. The first tests call the functions directly; the fixture's
 * tests go through a CommandRouter, as a page would, and can withhold the host to imitate the time
 * before the windows exist.
 */
#include "lib/windows/window_operations.h"

#include <gtest/gtest.h>

#include "lib/testing/dispatch.h"
#include "lib/windows/testing/recording_window_host.h"

namespace brevora::windows {
namespace {

using Calls = std::vector<std::string>;
using testing::RecordingWindowHost;

TEST(WindowControl, OperationsRunInTheirOrder) {
  struct Case {
    const char* name;
    void (*op)(WindowHost&);
    Calls want;
  };
  const Case cases[] = {
      {"show_main", &show_main, {"show main", "unminimize main", "focus main"}},
      {"show_quick_add", &show_quick_add, {"center quickadd", "show quickadd", "focus quickadd"}},
      {"hide_quick_add", &hide_quick_add, {"hide quickadd"}},
  };
  for (const auto& c : cases) {
    RecordingWindowHost host;
    c.op(host);
    EXPECT_EQ(host.calls, c.want) << c.name;
  }
}

TEST(WindowControl, MissingWindowIsLeftAlone) {
  RecordingWindowHost host;
  host.remove_window(kMainWindow);
  host.remove_window(kQuickAddWindow);
  show_main(host);
  show_quick_add(host);
  hide_quick_add(host);
  // The recording host logs calls even for missing windows, so an empty log proves that the
  // functions themselves checked for existence first.
  EXPECT_TRUE(host.calls.empty());
}

TEST(WindowControl, ShowMainRestoresAMinimizedWindow) {
  RecordingWindowHost host;
  // The window starts out hidden as well, so both the show and the unminimize step are needed to
  // pass.
  host.minimize(kMainWindow);
  show_main(host);
  EXPECT_TRUE(host.is_visible(kMainWindow));
  EXPECT_FALSE(host.is_minimized(kMainWindow));
}

class WindowCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reads the flag at each call, so a test can change it after the commands are registered.
    register_window_commands(router, [this] { return windows_ready ? &host : nullptr; });
  }
  // Two things can go wrong: no reply in time, or a reply that holds an error. EXPECT_TRUE reports
  // either without ending the test, so the caller then compares a default Json.
  Json ok(std::string_view name, const std::string& window = "main") {
    auto r = testing::call(router, name, Json::object(), window);
    EXPECT_TRUE(r && *r) << name << ": " << (r && !*r ? r->error() : "no answer");
    return r && *r ? std::get<Json>(**r) : Json();
  }

  CommandRouter router;
  RecordingWindowHost host;
  bool windows_ready = true;
};

TEST_F(WindowCommandsTest, ShellOperationsWaitForTheWindows) {
  windows_ready = false;
  EXPECT_EQ(ok("show_main_window"), nullptr);
  EXPECT_TRUE(host.calls.empty());
  windows_ready = true;
  EXPECT_EQ(ok("show_main_window"), nullptr);
  EXPECT_EQ(ok("hide_quick_add"), nullptr);
  EXPECT_EQ(host.calls, (Calls{"show main", "unminimize main", "focus main", "hide quickadd"}));
}

TEST_F(WindowCommandsTest, WindowOperationsActOnTheCallingWindowOnly) {
  for (const char* op : {"close", "hide", "show", "set_focus", "minimize", "unminimize",
                         "start_dragging", "toggle_maximize"}) {
    EXPECT_EQ(ok(std::string("window.") + op, "quickadd"), nullptr);
  }
  EXPECT_EQ(host.calls, (Calls{"close quickadd", "hide quickadd", "show quickadd", "focus quickadd",
                               "minimize quickadd", "unminimize quickadd",
                               "start_dragging quickadd", "toggle_maximize quickadd"}));
  // Only `main` is maximized, so the differing answers show that the caller's label is used.
  host.maximized.insert(std::string(kMainWindow));
  EXPECT_EQ(ok("window.is_maximized", "main"), true);
  EXPECT_EQ(ok("window.is_maximized", "quickadd"), false);
  // The host can centre a window and quit, but pages get no command for either.
  for (const char* absent : {"window.center", "window.set_size", "window.destroy", "window.quit"}) {
    EXPECT_FALSE(router.has(absent)) << absent;
  }
}

TEST_F(WindowCommandsTest, WindowOperationsBeforeTheWindowsExistDoNothing) {
  windows_ready = false;
  EXPECT_EQ(ok("window.hide"), nullptr);
  EXPECT_EQ(ok("window.is_maximized"), false);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace brevora::windows
