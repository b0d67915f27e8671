#pragma once
// The two windows the shell creates at start, as plain data.

#include <array>
#include <optional>
#include <string_view>

#include "brevora/build_config.h"

namespace brevora::platform {

struct Size {
  int width;
  int height;
};

struct WindowLayout {
  std::string_view label;
  std::string_view title;
  Size inner;
  std::optional<Size> minimum;
  bool visible_at_start;
  bool resizable;
  bool decorated;
  bool transparent;
  bool always_on_top;
  bool skip_taskbar;
  // Hidden by the shell when it loses the focus it gained while shown.
  bool hides_on_blur;
  // Hidden, its web process drops the memory cache (the page rebuilds it on demand). Off where
  // showing must be instant.
  bool releases_cache_when_hidden;
};

inline constexpr std::array<WindowLayout, 2> kWindowLayouts{{
    {"main",
     config::kProductName,
     {1200, 820},
     Size{360, 480},
     true,
     true,
     true,
     false,
     false,
     false,
     false,
     true},
    {"quickadd",
     "Quick add",
     {520, 150},
     std::nullopt,
     false,
     false,
     false,
     true,
     true,
     true,
     true,
     false},
}};

}  // namespace brevora::platform
