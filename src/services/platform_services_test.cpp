#include "services/platform_services.h"

#include <gtest/gtest.h>

#include "lib/testing/dispatch.h"

namespace brevora::services {
namespace {

using testing::call;

struct FakeDesktop : DesktopServices {
  std::vector<std::string> opened;
  std::vector<std::string> copied;
  std::vector<std::pair<std::string, std::string>> shown;
  std::vector<std::string> targets;
  bool server = true;
  Result<void> open_url(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  Result<void> write_clipboard_text(const std::string& text) override {
    copied.push_back(text);
    return {};
  }
  bool notification_server_available() override { return server; }
  Result<void> show_notification(const std::string& title, const std::string& body,
                                 const std::string& target) override {
    if (!server) {
      return fail("no server");
    }
    shown.emplace_back(title, body);
    targets.push_back(target);
    return {};
  }
};

class PlatformServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_opener_commands(
        router, desktop,
        {*parse_origin("https://app.brevora.com"), *parse_origin("https://mcp.brevora.com"),
         *parse_origin("https://brevora.com")});
    register_clipboard_commands(router, desktop);
    register_notification_commands(router, desktop);
    register_app_info_commands(router);
  }
  Json ok(std::string_view name, const Json& args = Json::object(),
          const std::string& window = "main") {
    auto r = call(router, name, args, window);
    EXPECT_TRUE(r && *r) << name << ": " << (r && !*r ? r->error() : "no answer");
    return r && *r ? std::get<Json>(**r) : Json();
  }
  std::string err(std::string_view name, const Json& args = Json::object()) {
    auto r = call(router, name, args);
    EXPECT_TRUE(r && !*r) << name;
    return r && !*r ? r->error() : "";
  }

  CommandRouter router;
  std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
};

TEST_F(PlatformServicesTest, OpenerPassesOnlyAllowedUrls) {
  EXPECT_EQ(ok("opener.open_url", {{"url", "https://app.brevora.com/projects/7"}}), nullptr);
  EXPECT_EQ(ok("opener.open_url", {{"url", "http://localhost:40123/"}}), nullptr);
  EXPECT_EQ(err("opener.open_url", {{"url", "https://evil.com/"}}),
            "opener.open_url: url not in the allowlist: https://evil.com/");
  EXPECT_EQ(err("opener.open_url", {{"url", "mailto:a@b.c"}}),
            "opener.open_url: url not in the allowlist: mailto:a@b.c");
  EXPECT_EQ(desktop->opened, (std::vector<std::string>{"https://app.brevora.com/projects/7",
                                                       "http://localhost:40123/"}));
}

TEST_F(PlatformServicesTest, MalformedArgumentsNeverReachTheDesktop) {
  EXPECT_NE(err("opener.open_url", Json::object()).find("url"), std::string::npos);
  EXPECT_NE(err("opener.open_url", {{"url", 1}}).find("url"), std::string::npos);
  EXPECT_NE(err("clipboard.write_text", {{"text", nullptr}}).find("text"), std::string::npos);
  EXPECT_NE(err("notification.show", {{"body", "b"}}).find("title"), std::string::npos);
  EXPECT_NE(err("notification.show", {{"title", "t"}, {"body", 3}}).find("body"),
            std::string::npos);
  EXPECT_NE(err("notification.show", {{"title", "t"}, {"target", Json::object()}}).find("target"),
            std::string::npos);
  EXPECT_TRUE(desktop->opened.empty());
  EXPECT_TRUE(desktop->copied.empty());
  EXPECT_TRUE(desktop->shown.empty());
}

TEST_F(PlatformServicesTest, ClipboardWritesTextAsGiven) {
  ok("clipboard.write_text", {{"text", "https://app.brevora.com/x?a=1&b=2 ✓"}});
  EXPECT_EQ(desktop->copied, std::vector<std::string>{"https://app.brevora.com/x?a=1&b=2 ✓"});
}

TEST_F(PlatformServicesTest, NotificationsFollowTheServer) {
  EXPECT_EQ(ok("notification.permission"), "granted");
  EXPECT_EQ(ok("notification.request_permission"), "granted");
  ok("notification.show", {{"title", "Due today"}, {"body", "3 tasks"}});
  ok("notification.show", {{"title", "Only a title"}});
  ok("notification.show", {{"title", "An agent needs you"}, {"target", R"({"open":"agents"})"}});
  EXPECT_EQ(desktop->shown,
            (std::vector<std::pair<std::string, std::string>>{
                {"Due today", "3 tasks"}, {"Only a title", ""}, {"An agent needs you", ""}}));
  EXPECT_EQ(desktop->targets, (std::vector<std::string>{"", "", R"({"open":"agents"})"}));
  desktop->server = false;
  EXPECT_EQ(ok("notification.permission"), "denied");
  EXPECT_EQ(ok("notification.request_permission"), "denied");
  EXPECT_EQ(err("notification.show", {{"title", "t"}}),
            "Could not show the notification: no server");
}

TEST_F(PlatformServicesTest, ApplicationInformation) {
  EXPECT_EQ(ok("app.name"), "Brevora Tasks");
  EXPECT_EQ(ok("app.version"), "0.3.5");
  EXPECT_EQ(ok("app.identifier"), "com.brevora.tasks");
}

}  // namespace
}  // namespace brevora::services
