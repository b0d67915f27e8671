#pragma once
// The tray's template bitmap: 44 x 44 pixels, RGBA, rows top to bottom, drawn in code.
// Black pixels of varying opacity on a transparent ground: three right-pointing chevrons side
// by side, the leftmost faint.

#include <array>
#include <cstddef>
#include <cstdint>

namespace brevora::tray {

inline constexpr int kIconSize = 44;
inline constexpr std::size_t kIconBytes = std::size_t{kIconSize} * kIconSize * 4;  // 7744

using IconBitmap = std::array<std::uint8_t, kIconBytes>;

// The embedded bitmap (computed once, then shared; safe from any thread).
const IconBitmap& tray_icon_rgba();

// The template as hosts that draw pixmaps as they are should get it: the chevrons light on a
// dark rounded tile, legible on light and dark panels alike.
IconBitmap light_on_dark(const IconBitmap& template_rgba);

// The same pixels as ARGB32 in network byte order (A, R, G, B), the StatusNotifierItem layout.
IconBitmap to_argb_network_order(const IconBitmap& rgba);

}  // namespace brevora::tray
