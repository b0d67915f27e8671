/*
 * Follows a desktop setting on its way to GTK's flags. portal_number() reduces a variant to a
 * number, take_portal_setting() files that number under its key in a DesktopAppearance, and
 * gtk_appearance_for() resolves the record against the flags GTK had at start. Each test feeds one
 * of these steps with values built here, so a failure points to the step that broke.
 */
#include "platform/appearance.h"

#include <gtest/gtest.h>

#include "lib/gobject_ptr.h"

namespace brevora::platform {
namespace {

// g_variant_new_*() returns a floating reference; sinking it gives the pointer a reference of its
// own to release. Only the outermost variant needs this, as a container sinks the child it is
// given.
GVariantPtr owned(GVariant* v) { return GVariantPtr{g_variant_ref_sink(v)}; }

// The two settings are independent: the scheme moves only prefer_dark, the motion value only
// animations. For example, scheme 2 over a start of {true, true} gives {false, true}, while an
// absent value, 0 or the unknown 7 leaves the start flag as it was.
TEST(DesktopAppearance, DesktopChoiceWinsAndNoPreferenceKeepsTheStartUpFlags) {
  struct Case {
    const char* name;
    DesktopAppearance desktop;
    GtkAppearance at_start;
    GtkAppearance want;
  };
  const Case cases[] = {
      {"no portal, light start", {}, {false, true}, {false, true}},
      {"no portal, dark GTK theme", {}, {true, true}, {true, true}},
      {"dark", {1U, std::nullopt}, {false, true}, {true, true}},
      {"light over a dark start", {2U, std::nullopt}, {true, true}, {false, true}},
      {"no preference keeps a dark start", {0U, std::nullopt}, {true, true}, {true, true}},
      {"no preference keeps a light start", {0U, std::nullopt}, {false, true}, {false, true}},
      {"an unknown scheme is no preference", {7U, std::nullopt}, {false, true}, {false, true}},
      {"reduce motion", {std::nullopt, 1U}, {false, true}, {false, false}},
      {"motion no preference keeps animations off",
       {std::nullopt, 0U},
       {false, false},
       {false, false}},
      {"motion no preference keeps animations on",
       {std::nullopt, 0U},
       {false, true},
       {false, true}},
  };
  for (const auto& c : cases) {
    const GtkAppearance got = gtk_appearance_for(c.desktop, c.at_start);
    EXPECT_EQ(got.prefer_dark, c.want.prefer_dark) << c.name;
    EXPECT_EQ(got.animations, c.want.animations) << c.name;
  }
}

TEST(DesktopAppearance, PortalNumbersFromReadOneAndTheDoublyWrappedRead) {
  const auto plain = owned(g_variant_new_uint32(1));
  const auto once = owned(g_variant_new_variant(g_variant_new_uint32(2)));
  // Two wrappers around 0: unwrapping must go on past the first layer, and 0 must come back as a
  // number, distinct from nullopt.
  const auto twice = owned(g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(0))));
  const auto text = owned(g_variant_new_variant(g_variant_new_string("prefer-dark")));
  // The value would fit, but the type decides: a signed 1 is not converted.
  const auto signed_number = owned(g_variant_new_int32(1));
  EXPECT_EQ(portal_number(plain.get()), 1U);
  EXPECT_EQ(portal_number(once.get()), 2U);
  EXPECT_EQ(portal_number(twice.get()), 0U);
  EXPECT_EQ(portal_number(text.get()), std::nullopt);
  EXPECT_EQ(portal_number(signed_number.get()), std::nullopt);
  EXPECT_EQ(portal_number(nullptr), std::nullopt);
}

TEST(DesktopAppearance, OnlyTheAppearanceKeysAreTaken) {
  DesktopAppearance desktop;
  const auto dark = owned(g_variant_new_uint32(1));
  // The value is a valid 1 in both refused calls, so the refusal comes from the namespace or the
  // key alone.
  EXPECT_FALSE(
      take_portal_setting(desktop, "org.gnome.desktop.interface", "color-scheme", dark.get()));
  EXPECT_FALSE(
      take_portal_setting(desktop, "org.freedesktop.appearance", "accent-color", dark.get()));
  EXPECT_EQ(desktop.color_scheme, std::nullopt);
  EXPECT_TRUE(
      take_portal_setting(desktop, "org.freedesktop.appearance", "color-scheme", dark.get()));
  EXPECT_TRUE(
      take_portal_setting(desktop, "org.freedesktop.appearance", "reduced-motion", dark.get()));
  EXPECT_EQ(desktop.color_scheme, 1U);
  EXPECT_EQ(desktop.reduced_motion, 1U);
  // A value of the wrong type forgets what was said before.
  const auto text = owned(g_variant_new_string("dark"));
  // True means that the key was recognised, not that the value was usable: color_scheme goes from
  // 1 back to nullopt.
  EXPECT_TRUE(
      take_portal_setting(desktop, "org.freedesktop.appearance", "color-scheme", text.get()));
  EXPECT_EQ(desktop.color_scheme, std::nullopt);
}

}  // namespace
}  // namespace brevora::platform
