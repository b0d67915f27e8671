/*
 * Checks the portal rules as pure functions, with no bus and no portal: the trigger text sent out,
 * the object paths listened on, and the verdict drawn from each answer or later signal. The tests
 * follow a shortcut's life, from request through binding and activation to its loss. Most are
 * tables whose rows pair an input with the exact failure expected, so a changed reason or message
 * text breaks them.
 */
#include "hotkey/portal_shortcuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevora::hotkey {
namespace {

TEST(PortalShortcuts, TriggerIsWrittenInTheXdgShortcutSyntax) {
  // Modifiers come out in the fixed order CTRL, ALT, SHIFT, LOGO, whatever order the mask is
  // written in; Super is spelled LOGO and the key name keeps its case. With no modifier there is
  // no leading "+".
  const struct {
    Accelerator accelerator;
    const char* trigger;
  } cases[] = {
      {{kControl | kShift, "space"}, "CTRL+SHIFT+space"},
      {{kSuper | kAlt | kControl | kShift, "F5"}, "CTRL+ALT+SHIFT+LOGO+F5"},
      {{0, "a"}, "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(portal_trigger(c.accelerator), c.trigger);
  }
  const PortalShortcut quick_add = quick_add_portal_shortcut({kControl | kShift, "space"});
  EXPECT_EQ(quick_add.id, "quick-add");
  EXPECT_EQ(quick_add.description, "Show the quick-add window");
  EXPECT_EQ(quick_add.preferred_trigger, "CTRL+SHIFT+space");
}

TEST(PortalShortcuts, ObjectPathsFollowTheSenderAndToken) {
  // The sender loses its colon and its dot becomes an underscore, so ":1.42" gives the path
  // element "1_42".
  EXPECT_EQ(portal_object_path(PortalObject::Request, ":1.42", "brevora_1"),
            "/org/freedesktop/portal/desktop/request/1_42/brevora_1");
  EXPECT_EQ(portal_object_path(PortalObject::Session, ":1.7", "brevora_2"),
            "/org/freedesktop/portal/desktop/session/1_7/brevora_2");
}

TEST(PortalShortcuts, ResponseCodes) {
  EXPECT_TRUE(portal_response(0, "a shortcut session"));
  using enum HotkeyFailureReason;
  // Codes above 2 take the same path as 2: 7 is Failed too, and the number is kept in the text.
  const struct {
    std::uint32_t code;
    HotkeyFailure error;
  } refusals[] = {
      {1, {Declined, "the user declined a shortcut session"}},
      {2, {Failed, "the desktop portal ended the request for a shortcut session (response 2)"}},
      {7, {Failed, "the desktop portal ended the request for a shortcut session (response 7)"}},
  };
  for (const auto& r : refusals) {
    const auto out = portal_response(r.code, "a shortcut session");
    // ASSERT ends the test here because reading error() from a successful result is undefined.
    ASSERT_FALSE(out) << r.code;
    EXPECT_EQ(out.error(), r.error) << r.code;
  }
}

TEST(PortalShortcuts, BindingSucceedsOnlyWhenTheShortcutIsListed) {
  const std::vector<std::string> ours{"other", "quick-add"};
  EXPECT_TRUE(portal_binding(0, ours, "quick-add"));
  using enum HotkeyFailureReason;
  // The response code is judged before the list: code 1 is Declined even when "quick-add" is
  // listed. With code 0 the list decides, and a missing id is Declined with a different text.
  const struct {
    std::uint32_t code;
    std::vector<std::string> bound;
    HotkeyFailure error;
  } refusals[] = {
      {1, {}, {Declined, "the user declined the shortcut"}},
      {1, ours, {Declined, "the user declined the shortcut"}},
      {0, {}, {Declined, "the desktop did not bind the shortcut"}},
      {0, {"other"}, {Declined, "the desktop did not bind the shortcut"}},
      {2, ours, {Failed, "the desktop portal ended the request for the shortcut (response 2)"}},
  };
  for (const auto& r : refusals) {
    const auto out = portal_binding(r.code, r.bound, "quick-add");
    ASSERT_FALSE(out) << r.code;
    EXPECT_EQ(out.error(), r.error) << r.code;
  }
}

TEST(PortalShortcuts, ActivationCountsOnlyForOurSessionAndShortcut) {
  const std::string session = "/org/freedesktop/portal/desktop/session/1_4/brevora_2";
  EXPECT_TRUE(is_our_activation({session, "quick-add", "tok"}, session, "quick-add"));
  EXPECT_TRUE(is_our_activation({session, "quick-add", std::nullopt}, session, "quick-add"));
  EXPECT_FALSE(is_our_activation({session, "other", std::nullopt}, session, "quick-add"));
  // The longer path starts with our whole session path, so a prefix comparison would wrongly
  // accept it.
  EXPECT_FALSE(is_our_activation({session + "x", "quick-add", std::nullopt}, session, "quick-add"));
}

TEST(PortalShortcuts, ClosingTheSessionOrUnbindingTheShortcutLosesIt) {
  const std::string session = "/org/freedesktop/portal/desktop/session/1_4/brevora_2";
  using Kind = PortalChange::Kind;
  // A loss needs our own session: the last two rows carry no ids, yet the shortcut is kept because
  // the session differs.
  const struct {
    PortalChange change;
    const char* error;  // nullptr: still bound
  } cases[] = {
      {{Kind::SessionClosed, session, {}}, "the desktop portal closed the shortcut session"},
      {{Kind::ShortcutsChanged, session, {}}, "the desktop no longer binds the shortcut"},
      {{Kind::ShortcutsChanged, session, {"other"}}, "the desktop no longer binds the shortcut"},
      {{Kind::ShortcutsChanged, session, {"other", "quick-add"}}, nullptr},
      {{Kind::SessionClosed, session + "x", {}}, nullptr},
      {{Kind::ShortcutsChanged, session + "x", {}}, nullptr},
  };
  for (const auto& c : cases) {
    const auto out = portal_still_bound(c.change, session, "quick-add");
    if (c.error == nullptr) {
      EXPECT_TRUE(out) << c.change.session;
    } else {
      ASSERT_FALSE(out) << c.change.session;
      EXPECT_EQ(out.error(), (HotkeyFailure{HotkeyFailureReason::Revoked, c.error}));
    }
  }
}

}  // namespace
}  // namespace brevora::hotkey
