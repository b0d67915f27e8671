/*
 * Holds the portal rules that need no D-Bus connection: how a shortcut and an object path are
 * written, and what the portal's answers and signals mean. Replies already unpacked into plain
 * values come in, and a HotkeyResult or a yes/no comes out, so the caller keeps the session state
 * and acts on the verdict.
 */
#include "hotkey/portal_shortcuts.h"

#include <algorithm>
#include <string>

namespace brevora::hotkey {

// Control plus Shift with the key "space" gives "CTRL+SHIFT+space". Modifiers have a fixed order,
// and the keysym name is added unchanged.
std::string portal_trigger(const Accelerator& accelerator) {
  std::string out;
  const auto add = [&out](std::string_view part) {
    out.append(part);
    out += '+';
  };
  if ((accelerator.modifiers & kControl) != 0) {
    add("CTRL");
  }
  if ((accelerator.modifiers & kAlt) != 0) {
    add("ALT");
  }
  if ((accelerator.modifiers & kShift) != 0) {
    add("SHIFT");
  }
  if ((accelerator.modifiers & kSuper) != 0) {
    add("LOGO");
  }
  out += accelerator.key;
  return out;
}

PortalShortcut quick_add_portal_shortcut(const Accelerator& accelerator) {
  return {std::string(kQuickAddShortcutId), std::string(kQuickAddDescription),
          portal_trigger(accelerator)};
}

// Must match the path the portal builds, or the early subscription hears nothing. For a request
// from ":1.42" with token "brevora_1", "/request/1_42/brevora_1" follows kPortalPath.
std::string portal_object_path(PortalObject kind, std::string_view unique_name,
                               std::string_view token) {
  std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
  std::replace(sender.begin(), sender.end(), '.', '_');
  std::string out(kPortalPath);
  out += kind == PortalObject::Request ? "/request/" : "/session/";
  out += sender;
  out += '/';
  out += token;
  return out;
}

HotkeyResult portal_response(std::uint32_t code, std::string_view what) {
  switch (code) {
    case 0:
      return {};
    case 1:
      return hotkey_fail(HotkeyFailureReason::Declined, "the user declined " + std::string(what));
    default:
      return hotkey_fail(HotkeyFailureReason::Failed, "the desktop portal ended the request for " +
                                                          std::string(what) + " (response " +
                                                          std::to_string(code) + ")");
  }
}

// Response code 0 is not enough: the id must also be in the list the portal returned.
HotkeyResult portal_binding(std::uint32_t code, const std::vector<std::string>& bound_ids,
                            std::string_view id) {
  if (auto answered = portal_response(code, "the shortcut"); !answered) {
    return answered;
  }
  if (std::find(bound_ids.begin(), bound_ids.end(), id) == bound_ids.end()) {
    return hotkey_fail(HotkeyFailureReason::Declined, "the desktop did not bind the shortcut");
  }
  return {};
}

bool is_our_activation(const PortalActivation& activation, std::string_view session,
                       std::string_view id) {
  return activation.session == session && activation.shortcut_id == id;
}

HotkeyResult portal_still_bound(const PortalChange& change, std::string_view session,
                                std::string_view id) {
  // A change in another session says nothing about ours, so it counts as still bound.
  if (change.session != session) {
    return {};
  }
  if (change.kind == PortalChange::Kind::SessionClosed) {
    return hotkey_fail(HotkeyFailureReason::Revoked,
                       "the desktop portal closed the shortcut session");
  }
  // The list is taken as the complete set now bound, so a missing id means the shortcut is lost.
  if (std::find(change.bound_ids.begin(), change.bound_ids.end(), id) == change.bound_ids.end()) {
    return hotkey_fail(HotkeyFailureReason::Revoked, "the desktop no longer binds the shortcut");
  }
  return {};
}

}  // namespace brevora::hotkey
