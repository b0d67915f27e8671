// Renders the scalable application icon as a square PNG of one size, for the hicolor sizes that
// menus and docks pick when they do not draw SVG:
//   brevora-icon-png <icon.svg> <size> <out.png>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const noexcept { g_object_unref(p); }
};
struct ErrorFree {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};

int report(const char* what, const char* path, GError* raw) {
  const std::unique_ptr<GError, ErrorFree> error(raw);
  std::fprintf(stderr, "brevora-icon-png: could not %s %s: %s\n", what, path,
               error ? error->message : "unknown error");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <icon.svg> <size> <out.png>\n", argv[0]);
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size < 8 || size > 1024) {
    std::fprintf(stderr, "brevora-icon-png: size must be 8 to 1024, not %s\n", argv[2]);
    return 2;
  }
  GError* error = nullptr;
  const std::unique_ptr<GdkPixbuf, PixbufUnref> pixbuf(
      gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error));
  if (!pixbuf) {
    return report("render", argv[1], error);
  }
  if (gdk_pixbuf_get_width(pixbuf.get()) != size || gdk_pixbuf_get_height(pixbuf.get()) != size) {
    std::fprintf(stderr, "brevora-icon-png: %s is not square\n", argv[1]);
    return 1;
  }
  // No time or software chunks, so the same artwork gives the same bytes.
  if (!gdk_pixbuf_save(pixbuf.get(), argv[3], "png", &error, "compression", "9", nullptr)) {
    return report("write", argv[3], error);
  }
  return 0;
}
