#pragma once
// Why the quick-add shortcut is not available: the kind, which the interface words for the user,
// and one line of text for standard error.

#include <string>
#include <string_view>
#include <tl/expected.hpp>

namespace brevora::hotkey {

enum class HotkeyFailureReason {
  InUse,     // another application holds the shortcut
  NoPortal,  // no desktop service to register a global shortcut with
  Declined,  // the desktop asked the user, and the shortcut was not granted
  Revoked,   // it worked, then the desktop took it back
  Failed,    // anything else
};

// The kind as the "hotkey-unavailable" event and hotkey_status name it: "in-use", "no-portal",
// "declined", "revoked" or "failed".
constexpr std::string_view reason_name(HotkeyFailureReason reason) {
  switch (reason) {
    case HotkeyFailureReason::InUse:
      return "in-use";
    case HotkeyFailureReason::NoPortal:
      return "no-portal";
    case HotkeyFailureReason::Declined:
      return "declined";
    case HotkeyFailureReason::Revoked:
      return "revoked";
    case HotkeyFailureReason::Failed:
      break;
  }
  return "failed";
}

struct HotkeyFailure {
  HotkeyFailureReason reason;
  std::string text;
  bool operator==(const HotkeyFailure&) const = default;
};

using HotkeyResult = tl::expected<void, HotkeyFailure>;

inline tl::unexpected<HotkeyFailure> hotkey_fail(HotkeyFailureReason reason, std::string text) {
  return tl::unexpected<HotkeyFailure>(HotkeyFailure{reason, std::move(text)});
}

}  // namespace brevora::hotkey
