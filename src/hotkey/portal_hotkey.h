#pragma once
// The global-shortcut service of Wayland sessions, where no client sees another's keys: the
// desktop portal's GlobalShortcuts interface on the session bus. Registering opens a portal
// session and asks it to bind the shortcut; the desktop may ask the user first, so the outcome
// arrives later. The portal's `Activated` is a press, `Deactivated` a release; an activation token
// the signal carries is handed to the display first, so the window shown next may take the focus.
//
// Main thread only, after GTK is initialised. Fails when there is no session bus, no portal or no
// GlobalShortcuts interface on it, or when the user or the desktop declines the shortcut. Every
// call in flight is cancelled, every subscription dropped and the portal session closed when the
// backend is destroyed.

#include <memory>
#include <string>

#include "hotkey/hotkey_backend.h"

namespace brevora::hotkey {

// `app_id` is announced to the portal, which names the app to the user by it.
std::unique_ptr<HotkeyBackend> make_portal_hotkey_backend(std::string app_id);

}  // namespace brevora::hotkey
