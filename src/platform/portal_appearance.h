#pragma once
// Follows the desktop's dark style and reduced motion from the Settings portal
// (org.freedesktop.portal.Settings), live, onto GTK's prefer-dark and animation flags, which
// the web views' prefers-color-scheme and prefers-reduced-motion follow.

#include <gio/gio.h>

#include <memory>

#include "lib/gobject_ptr.h"
#include "platform/appearance.h"

namespace brevora::platform {

class PortalAppearance {
 public:
  // Main thread, once GTK has its display. Reads the settings in the background and listens for
  // changes; with no session bus or no portal, GTK's flags stay as they are.
  static std::unique_ptr<PortalAppearance> follow();

  ~PortalAppearance();
  PortalAppearance(const PortalAppearance&) = delete;
  PortalAppearance& operator=(const PortalAppearance&) = delete;

  // A setting the portal reported, read or changed.
  void take(const char* name_space, const char* key, GVariant* value);

 private:
  PortalAppearance(GPtr<GDBusConnection> bus, GtkAppearance at_start);
  void read(const char* key, bool legacy);
  void apply();

  GPtr<GDBusConnection> bus_;
  GPtr<GCancellable> cancel_;
  guint subscription_ = 0;
  GtkAppearance at_start_;
  DesktopAppearance desktop_;
  // Keys a change signal has already set, so a late answer to the first read does not undo it.
  bool changed_scheme_ = false;
  bool changed_motion_ = false;
};

}  // namespace brevora::platform
