#include "tray/tray_icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

// The template at `size` x `size` pixels, RGBA: the 44 px geometry scaled, drawn afresh.
std::vector<std::uint8_t> draw(int size) {
  // Geometry in units of the 44 px square: three ">" strokes, 11 apart, centred.
  constexpr double kTop = 12.5;
  constexpr double kBottom = 31.5;
  constexpr double kWidth = 9.5;
  constexpr double kHalfStroke = 2.1;
  constexpr double kFirstLeft = 7.0;
  constexpr double kStep = 11.0;
  constexpr std::array<double, 3> kOpacity = {0.35, 1.0, 1.0};
  const double unit = size / static_cast<double>(kIconSize);

  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) *
                                4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The pixel's centre in 44 px units; distances come back in pixels of this size.
      const Point p{(x + 0.5) / unit, (y + 0.5) / unit};
      double alpha = 0.0;
      for (int i = 0; i < 3; ++i) {
        const double left = kFirstLeft + kStep * i;
        const Point top{left, kTop};
        const Point tip{left + kWidth, (kTop + kBottom) / 2};
        const Point bottom{left, kBottom};
        const double d =
            std::min(distance_to_segment(p, top, tip), distance_to_segment(p, tip, bottom)) * unit;
        // One pixel of linear falloff at the edge keeps the strokes smooth.
        const double coverage = std::clamp(kHalfStroke * unit + 0.5 - d, 0.0, 1.0);
        alpha = std::max(alpha, coverage * kOpacity.at(static_cast<std::size_t>(i)));
      }
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                              static_cast<std::size_t>(x)) *
                             4;
      out[at + 3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
    }
  }
  return out;
}

// Coverage of a rounded square filling the icon but for a small margin, with a pixel of falloff;
// `x`, `y` in pixels of a `size` square.
double tile_coverage(double x, double y, int size) {
  const double unit = size / static_cast<double>(kIconSize);
  const double margin = 1.0 * unit;
  const double radius = 9.0 * unit;
  const double half = size / 2.0 - margin;
  const double dx = std::max(std::abs(x - size / 2.0) - (half - radius), 0.0);
  const double dy = std::max(std::abs(y - size / 2.0) - (half - radius), 0.0);
  return std::clamp(radius + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
}

// light_on_dark over a square RGBA bitmap of any size.
void tile_under(const std::uint8_t* template_rgba, std::uint8_t* out, int size) {
  // A near-black tile, slightly translucent so it sits on any panel; the strokes near white.
  constexpr std::array<double, 3> kTile = {0x1c, 0x20, 0x2b};
  constexpr double kTileAlpha = 0.92;
  constexpr double kStroke = 0xf4;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                              static_cast<std::size_t>(x)) *
                             4;
      const double stroke = template_rgba[at + 3] / 255.0;
      const double tile = tile_coverage(x + 0.5, y + 0.5, size) * kTileAlpha;
      // The stroke over the tile (straight alpha).
      const double alpha = stroke + tile * (1 - stroke);
      for (std::size_t c = 0; c < 3; ++c) {
        const double value =
            alpha > 0 ? (kStroke * stroke + kTile.at(c) * tile * (1 - stroke)) / alpha : 0;
        out[at + c] = static_cast<std::uint8_t>(std::lround(value));
      }
      out[at + 3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
    }
  }
}

void argb_network_order(const std::uint8_t* rgba, std::uint8_t* out, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; i += 4) {
    out[i] = rgba[i + 3];
    out[i + 1] = rgba[i];
    out[i + 2] = rgba[i + 1];
    out[i + 3] = rgba[i + 2];
  }
}

}  // namespace

IconBitmap light_on_dark(const IconBitmap& template_rgba) {
  IconBitmap out{};
  tile_under(template_rgba.data(), out.data(), kIconSize);
  return out;
}

const IconBitmap& tray_icon_rgba() {
  static const IconBitmap bitmap = [] {
    IconBitmap out{};
    const auto drawn = draw(kIconSize);
    std::copy(drawn.begin(), drawn.end(), out.begin());
    return out;
  }();
  return bitmap;
}

IconBitmap to_argb_network_order(const IconBitmap& rgba) {
  IconBitmap out{};
  argb_network_order(rgba.data(), out.data(), rgba.size());
  return out;
}

std::vector<std::uint8_t> status_pixmap(int size) {
  const auto drawn = draw(size);
  std::vector<std::uint8_t> tiled(drawn.size());
  tile_under(drawn.data(), tiled.data(), size);
  std::vector<std::uint8_t> out(drawn.size());
  argb_network_order(tiled.data(), out.data(), out.size());
  return out;
}

std::string themed_icon_name(std::string_view name,
                             const std::vector<std::filesystem::path>& data_dirs) {
  std::error_code ec;
  for (const auto& dir : data_dirs) {
    const auto theme = dir / "icons" / "hicolor";
    for (std::filesystem::directory_iterator size(theme, ec), end; !ec && size != end;
         size.increment(ec)) {
      for (const char* ext : {".png", ".svg"}) {
        if (std::filesystem::is_regular_file(size->path() / "apps" / (std::string(name) + ext),
                                             ec)) {
          return std::string(name);
        }
      }
    }
    ec.clear();
  }
  return {};
}

}  // namespace brevora::tray
