/*
 * Checks the notification rules without D-Bus: when an action list is offered, and what an invoked
 * action leads to. The tests feed in capability names and ids as a server would supply them.
 */
#include "services/notification_actions.h"

#include <gtest/gtest.h>

namespace brevora::services {
namespace {

TEST(NotificationActions, TheDefaultActionOnlyWhereTheServerShowsActionsAndThereIsATarget) {
  struct Case {
    const char* what;
    std::vector<std::string> advertised;
    std::string target;
    std::vector<std::string> actions;
  };
  const std::vector<std::string> open = {"default", "Open"};
  // Each negative case drops one condition: the capability, the target, or everything advertised.
  // An empty list means a click leads nowhere.
  const Case cases[] = {
      {"actions and a target", {"body", "actions"}, R"({"open":"agents"})", open},
      {"no actions capability: as before", {"body", "body-markup"}, R"({"open":"agents"})", {}},
      {"no target", {"body", "actions"}, "", {}},
      {"nothing advertised", {}, R"({"open":"agents"})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(notification_actions(capabilities_from(c.advertised), c.target), c.actions);
  }
  // Unknown names such as "icon-static" are ignored, and the order of the list does not matter.
  const auto caps = capabilities_from({"body-markup", "actions", "icon-static"});
  EXPECT_TRUE(caps.body_markup);
  EXPECT_TRUE(caps.actions);
}

TEST(NotificationActions, AnInvokedDefaultActionLeadsToItsNotificationsTargetOnce) {
  ActionTargets targets;
  targets.remember(3, "inbox item");
  targets.remember(4, "agents");
  // An unknown key must not use up the entry, nor may a close for one id touch another.
  EXPECT_EQ(targets.invoked(4, "reply"), std::nullopt);    // not the default action
  EXPECT_EQ(targets.invoked(9, "default"), std::nullopt);  // not one of ours
  EXPECT_EQ(targets.invoked(3, "default"), "inbox item");
  EXPECT_EQ(targets.invoked(3, "default"), std::nullopt);
  targets.closed(4);
  EXPECT_EQ(targets.invoked(4, "default"), std::nullopt);
  // A server may hand out an id again (replaces_id, a restart): the newest target wins.
  targets.remember(5, "old");
  targets.remember(5, "new");
  EXPECT_EQ(targets.invoked(5, "default"), "new");
}

TEST(NotificationActions, OnlyTheNewestTargetsAreKept) {
  ActionTargets targets;
  for (std::uint32_t id = 1; id <= ActionTargets::kKept + 10; ++id) {
    targets.remember(id, std::to_string(id));
  }
  // With 64 kept, 74 ids push out the first 10: id 10 is gone, while 11 is the oldest left and 74
  // the newest.
  EXPECT_EQ(targets.invoked(10, "default"), std::nullopt);
  EXPECT_EQ(targets.invoked(11, "default"), "11");
  EXPECT_EQ(targets.invoked(ActionTargets::kKept + 10, "default"),
            std::to_string(ActionTargets::kKept + 10));
}

}  // namespace
}  // namespace brevora::services
