#pragma once
// The system's global-shortcut service as the quick-add hotkey sees it, and the choice of one
// for the display GTK opened. The backends: the X11 key grab (x11_hotkey.h) and the desktop
// portal of Wayland sessions (portal_hotkey.h).

#include <functional>
#include <memory>
#include <string>

#include "hotkey/accelerator.h"
#include "hotkey/hotkey_failure.h"

namespace brevora::hotkey {

enum class KeyState { Pressed, Released };
using KeyHandler = std::function<void(KeyState)>;
using RegisterDone = std::function<void(HotkeyResult)>;

// The system's global-shortcut service.
class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;
  // Takes the shortcut system-wide; `handler` then runs on the main thread for each press and
  // release. `done` runs once on the main thread with the outcome: inside this call where the
  // system answers at once (an X11 grab), later where it asks the user first (the desktop
  // portal). Fails with the reason when the system refuses (another application holds the
  // shortcut, the user declined it) or when there is no system to ask. After a success it may
  // run once more, with the reason (Revoked), when the system later drops the shortcut (the
  // portal closed its session or unbound the shortcut).
  virtual void register_hotkey(const Accelerator& accelerator, KeyHandler handler,
                               RegisterDone done) = 0;
};

// The backend for the display GTK opened: the portal on Wayland, the key grab otherwise.
// `app_id` is announced to the portal. Main thread only, after GTK is initialised.
std::unique_ptr<HotkeyBackend> make_platform_hotkey_backend(std::string app_id);

}  // namespace brevora::hotkey
