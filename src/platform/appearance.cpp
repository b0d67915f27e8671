/*
 * Folds portal settings into a DesktopAppearance through take_portal_setting, from which
 * gtk_appearance_for derives the GTK flags.
 */
#include "platform/appearance.h"

#include "lib/gobject_ptr.h"

namespace brevora::platform {

GtkAppearance gtk_appearance_for(const DesktopAppearance& desktop, const GtkAppearance& at_start) {
  // Unrecognised numbers count as no preference: a scheme of 0 or 7 keeps the start-up value.
  // Reduced motion can only switch animations off, never back on.
  GtkAppearance out = at_start;
  if (desktop.color_scheme == 1U) {
    out.prefer_dark = true;
  } else if (desktop.color_scheme == 2U) {
    out.prefer_dark = false;
  }
  if (desktop.reduced_motion == 1U) {
    out.animations = false;
  }
  return out;
}

std::optional<std::uint32_t> portal_number(GVariant* value) {
  if (value == nullptr) {
    return std::nullopt;
  }
  // An own reference lets each reset release one layer without touching the caller's; the inner
  // value is fetched before the outer is let go.
  GVariantPtr held{g_variant_ref(value)};
  while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) {
    held.reset(g_variant_get_variant(held.get()));
  }
  if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) {
    return std::nullopt;
  }
  return g_variant_get_uint32(held.get());
}

bool take_portal_setting(DesktopAppearance& desktop, std::string_view name_space,
                         std::string_view key, GVariant* value) {
  if (name_space != kAppearanceNamespace) {
    return false;
  }
  if (key == kColorSchemeKey) {
    // A value of the wrong type still returns true and replaces an earlier choice with none.
    desktop.color_scheme = portal_number(value);
    return true;
  }
  if (key == kReducedMotionKey) {
    desktop.reduced_motion = portal_number(value);
    return true;
  }
  return false;
}

}  // namespace brevora::platform
