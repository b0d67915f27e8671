#include "hotkey/quick_add_hotkey.h"

#include <mutex>
#include <string>

#include "lib/log.h"

namespace brevora::hotkey {

bool register_quick_add_shortcut(HotkeyBackend& backend, HotkeyStatus& status, WindowHost& host,
                                 std::function<void()> on_press) {
  const std::string text(kQuickAddAccelerator);
  Result<void> registered = parse_accelerator(text).and_then([&](const Accelerator& accelerator) {
    return backend.register_hotkey(accelerator, [press = std::move(on_press)](KeyState key_state) {
      if (key_state == KeyState::Pressed) {
        press();
      }
    });
  });
  if (registered) {
    return true;
  }
  log_line("quick-add hotkey unavailable (" + text + "): " + registered.error());
  {
    const std::lock_guard lock(status.mutex);
    status.failure = text;
  }
  host.emit_all(kHotkeyUnavailableEvent, Json(text));
  return false;
}

void register_hotkey_commands(CommandRouter& router, HotkeyStatus& status) {
  router.add_sync("hotkey_status", {}, [&status](const Json&, const CallContext&) -> CommandResult {
    const std::lock_guard lock(status.mutex);
    if (status.failure) {
      return CommandValue{Json(*status.failure)};
    }
    return null_result();
  });
}

}  // namespace brevora::hotkey
