#pragma once
// The quick-add hotkey: registered once during set-up; a failure costs only the hotkey and is
// reported on standard error, kept in HotkeyStatus and sent to every window as the
// event "hotkey-unavailable". Main thread only.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "hotkey/accelerator.h"
#include "lib/command_router.h"
#include "lib/result.h"
#include "lib/window_host.h"

namespace brevora::hotkey {

inline constexpr std::string_view kQuickAddAccelerator = "CmdOrCtrl+Shift+Space";
inline constexpr std::string_view kHotkeyUnavailableEvent = "hotkey-unavailable";

// The accelerator text that failed to register at start-up; empty while the hotkey works.
struct HotkeyStatus {
  std::mutex mutex;
  std::optional<std::string> failure;
};

enum class KeyState { Pressed, Released };
using KeyHandler = std::function<void(KeyState)>;

// The system's global-shortcut service.
class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;
  // Takes the shortcut system-wide; `handler` then runs on the main thread for each press and
  // release. Fails with the reason when the system refuses (for example another application
  // holds the shortcut) or when there is no system to ask.
  virtual Result<void> register_hotkey(const Accelerator& accelerator, KeyHandler handler) = 0;
};

// Set-up step: registers "CmdOrCtrl+Shift+Space" with `on_press` run on each press (releases are
// ignored). Never fails; answers whether the hotkey works.
bool register_quick_add_shortcut(HotkeyBackend& backend, HotkeyStatus& status, WindowHost& host,
                                 std::function<void()> on_press);

// hotkey_status. `status` must outlive the router.
void register_hotkey_commands(CommandRouter& router, HotkeyStatus& status);

}  // namespace brevora::hotkey
