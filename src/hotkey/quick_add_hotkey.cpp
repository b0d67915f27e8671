#include "hotkey/quick_add_hotkey.h"

#include <mutex>
#include <string>

#include "lib/log.h"

namespace brevora::hotkey {

namespace {

void report_failure(HotkeyStatus& status, WindowHost& host, const std::string& reason) {
  const std::string text(kQuickAddAccelerator);
  log_line("quick-add hotkey unavailable (" + text + "): " + reason);
  {
    const std::lock_guard lock(status.mutex);
    status.failure = text;
  }
  host.emit_all(kHotkeyUnavailableEvent, Json(text));
}

}  // namespace

void register_quick_add_shortcut(HotkeyBackend& backend, HotkeyStatus& status, WindowHost& host,
                                 std::function<void()> on_press) {
  auto accelerator = parse_accelerator(kQuickAddAccelerator);
  if (!accelerator) {
    report_failure(status, host, accelerator.error());
    return;
  }
  backend.register_hotkey(
      *accelerator,
      [press = std::move(on_press)](KeyState key_state) {
        if (key_state == KeyState::Pressed) {
          press();
        }
      },
      [&status, &host](const Result<void>& registered) {
        if (!registered) {
          report_failure(status, host, registered.error());
        }
      });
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
