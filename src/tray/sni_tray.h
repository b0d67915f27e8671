#pragma once
// The tray icon as a StatusNotifierItem on the session bus, spoken over GDBus, with its menu
// served by libdbusmenu-glib.
//
// The item owns the name "org.kde.StatusNotifierItem-<pid>-1", exports itself at
// /StatusNotifierItem and its menu at /MenuBar, and registers with the
// org.kde.StatusNotifierWatcher whenever one appears on the bus (also when none is there at
// start). When none has appeared within the options' host_wait, `on_no_host` runs once. The title
// is the Ayatana label property (XAyatanaLabel); the tooltip is `ToolTip`; the icon is
// `IconPixmap`. The protocol has no template mode, so hosts draw the pixmap as is.
//
// Main thread only; menu events are delivered from the GLib main loop. Fails only when the
// session bus cannot be reached or the names cannot be taken.

#include "tray/tray.h"

namespace brevora::tray {

inline constexpr const char* kSniItemPath = "/StatusNotifierItem";
inline constexpr const char* kSniMenuPath = "/MenuBar";
inline constexpr const char* kSniItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kSniWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kSniWatcherPath = "/StatusNotifierWatcher";

Result<std::unique_ptr<TrayIcon>> build_sni_tray(const TrayIconOptions& options,
                                                 TrayIconEvents events);

}  // namespace brevora::tray
