#pragma once
// How the desktop's appearance settings, as the Settings portal publishes them under
// org.freedesktop.appearance, become GTK's own flags (which the web views follow). Plain rules,
// tested without a display.

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevora::platform {

inline constexpr std::string_view kAppearanceNamespace = "org.freedesktop.appearance";
inline constexpr std::string_view kColorSchemeKey = "color-scheme";
inline constexpr std::string_view kReducedMotionKey = "reduced-motion";

// The desktop's appearance as far as it has said; none where it said nothing (no portal, no
// such key, a value of another type).
struct DesktopAppearance {
  std::optional<std::uint32_t> color_scheme;    // 0 no preference, 1 dark, 2 light
  std::optional<std::uint32_t> reduced_motion;  // 0 no preference, 1 reduce
};

// The GTK flags this process started with (from the GTK theme, GTK_THEME or settings.ini).
struct GtkAppearance {
  bool prefer_dark = false;
  bool animations = true;
};

// The flags to set: the desktop's stated choice wins; where it states none, the start-up value.
GtkAppearance gtk_appearance_for(const DesktopAppearance& desktop, const GtkAppearance& at_start);

// A portal setting's number: ReadOne and SettingChanged give the value in one variant, the
// older Read wraps it in a second one. Any depth of wrapping is taken; a value that is not an
// unsigned 32-bit number answers none.
std::optional<std::uint32_t> portal_number(GVariant* value);

// Records one setting the portal reported; false when the key is none of ours.
bool take_portal_setting(DesktopAppearance& desktop, std::string_view name_space,
                         std::string_view key, GVariant* value);

}  // namespace brevora::platform
