#pragma once
// The quick-add hotkey: registered once during set-up; a failure costs only the hotkey and is
// reported on standard error, kept in HotkeyStatus and sent to every window as the
// event "hotkey-unavailable". The event and hotkey_status carry {"accelerator": the accelerator
// text, "reason": the kind of failure (reason_name)}, so the interface can say why. Main thread
// only.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "hotkey/accelerator.h"
#include "hotkey/hotkey_backend.h"
#include "hotkey/hotkey_failure.h"
#include "lib/command_router.h"
#include "lib/result.h"
#include "lib/windows/window_host.h"

namespace brevora::hotkey {

inline constexpr std::string_view kQuickAddAccelerator = "CmdOrCtrl+Shift+Space";
inline constexpr std::string_view kHotkeyUnavailableEvent = "hotkey-unavailable";

// The accelerator text that failed to register, and why; empty while the hotkey works.
struct HotkeyStatus {
  std::mutex mutex;
  std::optional<std::string> failure;
  HotkeyFailureReason reason = HotkeyFailureReason::Failed;
};

// What the event and hotkey_status carry for a failure.
Json hotkey_failure_payload(std::string_view accelerator, HotkeyFailureReason reason);

// Set-up step: registers "CmdOrCtrl+Shift+Space" with `on_press` run on each press (releases are
// ignored). Never fails; a refusal or a later loss, whenever the backend reports it, takes the
// failure path (standard error, `status`, the event to every window of `host`). `status` and `host`
// must stay valid while the main loop runs.
void register_quick_add_shortcut(HotkeyBackend& backend, HotkeyStatus& status, WindowHost& host,
                                 std::function<void()> on_press);

// hotkey_status. `status` must outlive the router.
void register_hotkey_commands(CommandRouter& router, HotkeyStatus& status);

}  // namespace brevora::hotkey
