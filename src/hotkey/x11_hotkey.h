#pragma once
// The global-shortcut service on X11: a passive key grab on the root window of GDK's default
// display, for the shortcut's modifiers alone and with Caps Lock and Num Lock added, and a GDK
// event filter that reports the grabbed key's presses and releases. Only the grabbed combination
// ever reaches the filter; no other key is looked at.
//
// Main thread only, after GTK is initialised. Registration fails when GDK's display is not an
// X11 one, or when the X server refuses a grab (BadAccess: another client holds it); a partial
// grab is undone before failing. Grabs are released when the backend is destroyed.

#include <memory>

#include "hotkey/hotkey_backend.h"

namespace brevora::hotkey {

std::unique_ptr<HotkeyBackend> make_x11_hotkey_backend();

}  // namespace brevora::hotkey
