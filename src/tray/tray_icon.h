#pragma once
// The tray's template bitmap: 44 x 44 pixels, RGBA, rows top to bottom, drawn in code.
// Black pixels of varying opacity on a transparent ground: three right-pointing chevrons side
// by side, the leftmost faint.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// The sizes of the status-bar pixmaps: panels of 16 to 32 px at scale 1, and the same at scale 2
// (44 is a 22 px panel's, 48 a 24 px one's, 64 a 32 px one's), so no host scales a pixmap up.
inline constexpr std::array<int, 7> kStatusPixmapSizes = {16, 22, 24, 32, 44, 48, 64};

// The icon's name for hosts that load icons by name from the icon theme: `name` when a hicolor
// folder of one of `data_dirs` holds it (a package or the per-user install put it there), else
// empty, so a host never shows a missing-icon mark where the pixmap would do.
std::string themed_icon_name(std::string_view name,
                             const std::vector<std::filesystem::path>& data_dirs);

// light_on_dark of the template, drawn afresh at `size` x `size` pixels (not scaled from the
// 44 px bitmap), as ARGB32 in network byte order.
std::vector<std::uint8_t> status_pixmap(int size);

}  // namespace brevora::tray
