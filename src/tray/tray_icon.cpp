#include "tray/tray_icon.h"

#include <algorithm>
#include <cmath>

namespace brevora::tray {
namespace {

struct Point {
  double x;
  double y;
};

double distance_to_segment(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  const double cx = a.x + t * dx - p.x;
  const double cy = a.y + t * dy - p.y;
  return std::sqrt(cx * cx + cy * cy);
}

IconBitmap draw() {
  // Geometry in pixel units: three ">" strokes, 11 px apart, centred in the 44 px square.
  constexpr double kTop = 12.5;
  constexpr double kBottom = 31.5;
  constexpr double kWidth = 9.5;
  constexpr double kHalfStroke = 2.1;
  constexpr double kFirstLeft = 7.0;
  constexpr double kStep = 11.0;
  constexpr double kOpacity[3] = {0.35, 1.0, 1.0};

  IconBitmap out{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const Point p{x + 0.5, y + 0.5};
      double alpha = 0.0;
      for (int i = 0; i < 3; ++i) {
        const double left = kFirstLeft + kStep * i;
        const Point top{left, kTop};
        const Point tip{left + kWidth, (kTop + kBottom) / 2};
        const Point bottom{left, kBottom};
        const double d =
            std::min(distance_to_segment(p, top, tip), distance_to_segment(p, tip, bottom));
        // One pixel of linear falloff at the edge keeps the strokes smooth.
        const double coverage = std::clamp(kHalfStroke + 0.5 - d, 0.0, 1.0);
        alpha = std::max(alpha, coverage * kOpacity[i]);
      }
      const std::size_t at =
          (static_cast<std::size_t>(y) * kIconSize + static_cast<std::size_t>(x)) * 4;
      out[at + 3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
    }
  }
  return out;
}

// Coverage of a rounded square filling the icon but for a small margin, with a pixel of falloff.
double tile_coverage(double x, double y) {
  constexpr double kMargin = 1.0;
  constexpr double kRadius = 9.0;
  constexpr double kHalf = kIconSize / 2.0 - kMargin;
  const double dx = std::max(std::abs(x - kIconSize / 2.0) - (kHalf - kRadius), 0.0);
  const double dy = std::max(std::abs(y - kIconSize / 2.0) - (kHalf - kRadius), 0.0);
  return std::clamp(kRadius + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
}

}  // namespace

IconBitmap light_on_dark(const IconBitmap& template_rgba) {
  // A near-black tile, slightly translucent so it sits on any panel; the strokes near white.
  constexpr double kTile[3] = {0x1c, 0x20, 0x2b};
  constexpr double kTileAlpha = 0.92;
  constexpr double kStroke = 0xf4;
  IconBitmap out{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const std::size_t at =
          (static_cast<std::size_t>(y) * kIconSize + static_cast<std::size_t>(x)) * 4;
      const double stroke = template_rgba[at + 3] / 255.0;
      const double tile = tile_coverage(x + 0.5, y + 0.5) * kTileAlpha;
      // The stroke over the tile (straight alpha).
      const double alpha = stroke + tile * (1 - stroke);
      for (int c = 0; c < 3; ++c) {
        const double value =
            alpha > 0 ? (kStroke * stroke + kTile[c] * tile * (1 - stroke)) / alpha : 0;
        out[at + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::lround(value));
      }
      out[at + 3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
    }
  }
  return out;
}

const IconBitmap& tray_icon_rgba() {
  static const IconBitmap bitmap = draw();
  return bitmap;
}

IconBitmap to_argb_network_order(const IconBitmap& rgba) {
  IconBitmap out{};
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    out[i] = rgba[i + 3];
    out[i + 1] = rgba[i];
    out[i + 2] = rgba[i + 1];
    out[i + 3] = rgba[i + 2];
  }
  return out;
}

}  // namespace brevora::tray
