#include "tray/tray_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace brevora::tray {
namespace {

// Largest alpha within columns [x0, x1).
int max_alpha(const IconBitmap& bmp, int x0, int x1) {
  int best = 0;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = x0; x < x1; ++x) {
      best = std::max<int>(
          best,
          bmp[(static_cast<std::size_t>(y) * kIconSize + static_cast<std::size_t>(x)) * 4 + 3]);
    }
  }
  return best;
}

TEST(TrayIcon, BlackChevronsOnTransparentGround) {
  const auto& bmp = tray_icon_rgba();
  EXPECT_EQ(bmp.size(), 7744u);
  for (std::size_t i = 0; i < bmp.size(); i += 4) {
    ASSERT_EQ(bmp[i] | bmp[i + 1] | bmp[i + 2], 0) << "pixel " << i / 4 << " is not black";
  }
  EXPECT_EQ(bmp[3], 0) << "corner must be transparent";
  // Three strokes side by side; the leftmost is faint, the others fully opaque.
  const int left = max_alpha(bmp, 0, 16);
  const int middle = max_alpha(bmp, 16, 27);
  const int right = max_alpha(bmp, 27, 44);
  EXPECT_GT(left, 40);
  EXPECT_LT(left, 128);
  EXPECT_EQ(middle, 255);
  EXPECT_EQ(right, 255);
}

TEST(TrayIcon, StatusPixmapsAreDrawnAtEachSizeNotScaled) {
  // At its own size the pixmap is exactly the embedded bitmap on its tile.
  const IconBitmap at44 = to_argb_network_order(light_on_dark(tray_icon_rgba()));
  EXPECT_EQ(status_pixmap(kIconSize), std::vector<std::uint8_t>(at44.begin(), at44.end()));
  for (const int size : kStatusPixmapSizes) {
    SCOPED_TRACE(size);
    const auto pixels = status_pixmap(size);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size) * size * 4);
    // Corners stay clear of the rounded tile; the middle is opaque tile or stroke.
    EXPECT_EQ(pixels[0], 0);
    const std::size_t middle = (static_cast<std::size_t>(size / 2) * size + size / 2) * 4;
    EXPECT_GT(pixels[middle], 200);
    // Strokes at full strength: near-white pixels exist at every size, sharp and not washed out.
    int white = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      white += pixels[i] == 255 && pixels[i + 1] > 0xe0 ? 1 : 0;
    }
    EXPECT_GT(white, size / 2);
  }
}

TEST(TrayIcon, TheIconGoesByNameOnlyWhereAThemeHoldsIt) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("brevora-icons-" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path user = root / "user";
  const fs::path system = root / "system";
  fs::create_directories(user / "icons" / "hicolor" / "48x48" / "apps");
  fs::create_directories(system / "icons" / "hicolor" / "scalable" / "apps");
  EXPECT_EQ(themed_icon_name("com.brevora.tasks", {user, system, root / "missing"}), "");
  std::ofstream(system / "icons" / "hicolor" / "scalable" / "apps" / "com.brevora.tasks.svg")
      << "<svg/>";
  EXPECT_EQ(themed_icon_name("com.brevora.tasks", {root / "missing", user, system}),
            "com.brevora.tasks");
  EXPECT_EQ(themed_icon_name("com.brevora.other", {user, system}), "");
  fs::remove_all(root);
}

TEST(TrayIcon, ArgbOrderForTheStatusNotifier) {
  IconBitmap rgba{};
  rgba[0] = 1;
  rgba[1] = 2;
  rgba[2] = 3;
  rgba[3] = 4;
  const auto argb = to_argb_network_order(rgba);
  EXPECT_EQ(argb[0], 4);
  EXPECT_EQ(argb[1], 1);
  EXPECT_EQ(argb[2], 2);
  EXPECT_EQ(argb[3], 3);
}

TEST(TrayIcon, CommittedPngMatchesTheEmbeddedBitmap) {
  GError* error = nullptr;
  GdkPixbuf* png = gdk_pixbuf_new_from_file(BREVORA_TRAY_PNG, &error);
  ASSERT_NE(png, nullptr) << (error ? error->message : "") << " (regenerate with brevora-tray-png)";
  EXPECT_EQ(gdk_pixbuf_get_width(png), kIconSize);
  EXPECT_EQ(gdk_pixbuf_get_height(png), kIconSize);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
  const auto& bmp = tray_icon_rgba();
  const guchar* px = gdk_pixbuf_read_pixels(png);
  const std::ptrdiff_t stride = gdk_pixbuf_get_rowstride(png);
  const std::ptrdiff_t row = std::ptrdiff_t{kIconSize} * 4;
  bool same = true;
  for (std::ptrdiff_t y = 0; y < kIconSize && same; ++y) {
    same = std::equal(bmp.begin() + y * row, bmp.begin() + (y + 1) * row, px + y * stride);
  }
  EXPECT_TRUE(same) << "ui/assets/tray-template.png is stale; regenerate with brevora-tray-png";
  g_object_unref(png);
}

}  // namespace
}  // namespace brevora::tray
