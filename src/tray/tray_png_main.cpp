// Writes the embedded tray bitmap as a PNG file: brevora-tray-png <out.png>
// The committed ui/assets/tray-template.png is made by this tool.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <memory>

#include "tray/tray_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <out.png>\n", argv[0]);
    return 2;
  }
  const auto& rgba = brevora::tray::tray_icon_rgba();
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(
      gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, brevora::tray::kIconSize,
                               brevora::tray::kIconSize, brevora::tray::kIconSize * 4, nullptr,
                               nullptr),
      &g_object_unref);
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf.get(), argv[1], "png", &error, nullptr)) {
    std::fprintf(stderr, "could not write %s: %s\n", argv[1], error->message);
    g_error_free(error);
    return 1;
  }
  return 0;
}
