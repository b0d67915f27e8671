#include "tray/tray.h"

#include <gtest/gtest.h>

#include <optional>

#include "lib/windows/testing/recording_window_host.h"

namespace brevora::tray {
namespace {

using Calls = std::vector<std::string>;

struct FakeIcon final : TrayIcon {
  std::vector<std::string>* log;
  explicit FakeIcon(std::vector<std::string>* l) : log(l) {}
  void set_tooltip(std::string_view text) override {
    log->push_back("tooltip " + std::string(text));
  }
  void set_title(std::string_view text) override { log->push_back("title " + std::string(text)); }
};

TEST(MenuEvents, DispatchByExactId) {
  struct Case {
    const char* id;
    Calls want;
  };
  const Case cases[] = {
      {"tray-open", {"show main", "unminimize main", "focus main"}},
      {"tray-quick-add", {"center quickadd", "show quickadd", "focus quickadd"}},
      {"tray-quit", {"quit 0"}},
      {"Tray-Quit", {}},
      {"tray-quit ", {}},
      {"", {}},
      {"tray-settings", {}},
  };
  for (const auto& c : cases) {
    testing::RecordingWindowHost host;
    handle_menu_event(c.id, host);
    EXPECT_EQ(host.calls, c.want) << '"' << c.id << '"';
  }
}

TEST(MenuItems, ThreeInOrder) {
  ASSERT_EQ(kMenuItems.size(), 3u);
  EXPECT_EQ(kMenuItems[0].id, "tray-open");
  EXPECT_EQ(kMenuItems[0].label, "Open Brevora Tasks");
  EXPECT_EQ(kMenuItems[1].id, "tray-quick-add");
  EXPECT_EQ(kMenuItems[1].label, "Quick add task");
  EXPECT_EQ(kMenuItems[2].id, "tray-quit");
  EXPECT_EQ(kMenuItems[2].label, "Quit");
}

class TrayTest : public ::testing::Test {
 protected:
  TrayIconFactory factory() {
    return [this](const TrayIconOptions& options,
                  TrayIconEvents events) -> Result<std::unique_ptr<TrayIcon>> {
      seen_options = options;
      icon_events = std::move(events);
      return std::make_unique<FakeIcon>(&icon_log);
    };
  }
  std::optional<CommandResult> call(const char* name, const Json& args) {
    std::optional<CommandResult> out;
    router.dispatch(name, args, CallContext{"main"}, [&](CommandResult r) { out = std::move(r); });
    return out;
  }

  testing::RecordingWindowHost host;
  Tray tray;
  CommandRouter router;
  std::vector<std::string> icon_log;
  std::optional<TrayIconOptions> seen_options;
  TrayIconEvents icon_events;
};

TEST_F(TrayTest, BuildHandsTheIconItsSpecAndMenuHandler) {
  ASSERT_TRUE(tray.build(host, factory()));
  ASSERT_TRUE(seen_options);
  EXPECT_EQ(seen_options->id, "brevora-tray");
  EXPECT_EQ(seen_options->tooltip, "Brevora Tasks");
  EXPECT_TRUE(seen_options->menu_on_left_click);
  EXPECT_TRUE(seen_options->icon_is_template);
  EXPECT_EQ(seen_options->icon, &tray_icon_rgba());
  icon_events.on_menu("tray-quick-add");
  EXPECT_EQ(host.calls, (Calls{"center quickadd", "show quickadd", "focus quickadd"}));
}

TEST_F(TrayTest, NoTrayHostShowsTheMainWindow) {
  ASSERT_TRUE(tray.build(host, factory()));
  host.hide(kMainWindow);
  host.calls.clear();
  ASSERT_TRUE(icon_events.on_no_host);
  icon_events.on_no_host();
  EXPECT_EQ(host.calls, (Calls{"show main", "unminimize main", "focus main"}));
}

TEST_F(TrayTest, BuildFailureIsReturned) {
  auto failing = [](const TrayIconOptions&,
                    const TrayIconEvents&) -> Result<std::unique_ptr<TrayIcon>> {
    return fail("no bus");
  };
  auto built = tray.build(host, failing);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "no bus");
  EXPECT_FALSE(tray.is_built());
}

TEST_F(TrayTest, UpdateTraySetsTooltipThenTitle) {
  register_tray_commands(router, tray);
  ASSERT_TRUE(tray.build(host, factory()));
  auto r1 = call("update_tray", {{"tooltip", "3 open · 1 overdue"}, {"title", "3"}});
  auto r2 = call("update_tray", {{"tooltip", "All clear"}, {"title", ""}});
  ASSERT_TRUE(r1 && *r1 && r2 && *r2);
  EXPECT_EQ(std::get<Json>(**r1), Json(nullptr));
  EXPECT_EQ(icon_log,
            (Calls{"tooltip 3 open · 1 overdue", "title 3", "tooltip All clear", "title "}));
}

TEST_F(TrayTest, UpdateTrayWithoutIconStillAnswersNull) {
  register_tray_commands(router, tray);
  auto r = call("update_tray", {{"tooltip", "x"}, {"title", "1"}});
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(std::get<Json>(**r), Json(nullptr));
}

TEST_F(TrayTest, UpdateTrayRefusesMissingTitle) {
  register_tray_commands(router, tray);
  ASSERT_TRUE(tray.build(host, factory()));
  auto r = call("update_tray", {{"tooltip", "x"}});
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_TRUE(icon_log.empty());
}

}  // namespace
}  // namespace brevora::tray
