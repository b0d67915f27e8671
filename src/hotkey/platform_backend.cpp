/*
 * Chooses the hotkey backend at run time from the type of the default GDK display.
 */
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <utility>

#include "hotkey/hotkey_backend.h"
#include "hotkey/portal_hotkey.h"
#include "hotkey/x11_hotkey.h"

namespace brevora::hotkey {

std::unique_ptr<HotkeyBackend> make_platform_hotkey_backend(std::string app_id) {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) {
    return make_portal_hotkey_backend(std::move(app_id));
  }
#endif
  // Also reached when no display is open or GDK lacks Wayland support; `app_id` is then unused.
  return make_x11_hotkey_backend();
}

}  // namespace brevora::hotkey
