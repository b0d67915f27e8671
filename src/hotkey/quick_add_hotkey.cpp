/*
 * Ties one fixed accelerator to a press callback and gives every failure a single way out,
 * report_failure. That path serves a parse error, a refusal and a later loss alike, and leaves the
 * result in HotkeyStatus for the hotkey_status command to read.
 */
#include "hotkey/quick_add_hotkey.h"

#include <mutex>
#include <string>

#include "lib/log.h"

namespace brevora::hotkey {

namespace {

void report_failure(HotkeyStatus& status, WindowHost& host, const HotkeyFailure& failure) {
  const std::string text(kQuickAddAccelerator);
  log_line("quick-add hotkey unavailable (" + text + "): " + failure.text);
  {
    // The lock ends before the event is sent, so a listener that asks for hotkey_status at once
    // finds the failure stored and the mutex free.
    const std::lock_guard lock(status.mutex);
    status.failure = text;
    status.reason = failure.reason;
  }
  host.emit_all(kHotkeyUnavailableEvent, hotkey_failure_payload(text, failure.reason));
}

}  // namespace

Json hotkey_failure_payload(std::string_view accelerator, HotkeyFailureReason reason) {
  return Json{{"accelerator", std::string(accelerator)},
              {"reason", std::string(reason_name(reason))}};
}

void register_quick_add_shortcut(HotkeyBackend& backend, HotkeyStatus& status, WindowHost& host,
                                 std::function<void()> on_press) {
  auto accelerator = parse_accelerator(kQuickAddAccelerator);
  if (!accelerator) {
    report_failure(status, host, {HotkeyFailureReason::Failed, accelerator.error()});
    return;
  }
  backend.register_hotkey(
      *accelerator,
      [press = std::move(on_press)](KeyState key_state) {
        if (key_state == KeyState::Pressed) {
          press();
        }
      },
      [&status, &host](const HotkeyResult& registered) {
        // May run more than once; a success writes nothing, so it does not clear an earlier
        // failure.
        if (!registered) {
          report_failure(status, host, registered.error());
        }
      });
}

void register_hotkey_commands(CommandRouter& router, HotkeyStatus& status) {
  router.add_sync("hotkey_status", {}, [&status](const Json&, const CallContext&) -> CommandResult {
    const std::lock_guard lock(status.mutex);
    if (status.failure) {
      return CommandValue{hotkey_failure_payload(*status.failure, status.reason)};
    }
    // Null also covers a registration still waiting for its answer.
    return null_result();
  });
}

}  // namespace brevora::hotkey
