#pragma once
// The rules of the desktop portal's global-shortcut interface, free of D-Bus types: the object
// paths the portal answers on, what a request's response code means, the shortcut the app asks
// for and whether the portal bound it. The D-Bus side is portal_hotkey.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotkey/accelerator.h"
#include "hotkey/hotkey_failure.h"
#include "lib/result.h"

namespace brevora::hotkey {

inline constexpr std::string_view kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr std::string_view kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr std::string_view kGlobalShortcutsInterface =
    "org.freedesktop.portal.GlobalShortcuts";
inline constexpr std::string_view kRequestInterface = "org.freedesktop.portal.Request";
inline constexpr std::string_view kSessionInterface = "org.freedesktop.portal.Session";

// The shortcut the app asks the portal to bind.
struct PortalShortcut {
  std::string id;
  std::string description;
  std::string preferred_trigger;
};

inline constexpr std::string_view kQuickAddShortcutId = "quick-add";
inline constexpr std::string_view kQuickAddDescription = "Show the quick-add window";

// The trigger in the XDG shortcut syntax: "CTRL+SHIFT+space" for Control+Shift+Space.
std::string portal_trigger(const Accelerator& accelerator);

PortalShortcut quick_add_portal_shortcut(const Accelerator& accelerator);

enum class PortalObject { Request, Session };

// Where the portal puts the request (or session) made with `token` by the connection named
// `unique_name`: "/org/freedesktop/portal/desktop/request/1_42/TOKEN" for ":1.42". The caller
// listens there before sending, so a fast answer is not missed.
std::string portal_object_path(PortalObject kind, std::string_view unique_name,
                               std::string_view token);

// A request's response code: 0 succeeded, 1 the user declined (Declined), 2 the request ended
// another way (Failed). `what` names the request in the failure text ("the shortcut").
HotkeyResult portal_response(std::uint32_t code, std::string_view what);

// The answer to BindShortcuts: succeeded only when the portal lists `id` among the bound
// shortcuts (a desktop may leave out what the user did not accept: Declined).
HotkeyResult portal_binding(std::uint32_t code, const std::vector<std::string>& bound_ids,
                            std::string_view id);

// One Activated or Deactivated signal, as the portal sends it.
struct PortalActivation {
  std::string session;
  std::string shortcut_id;
  std::optional<std::string> activation_token;
};

// Whether the signal is for this app's session and shortcut (a portal signal reaches every
// listener of the interface).
bool is_our_activation(const PortalActivation& activation, std::string_view session,
                       std::string_view id);

// A later signal about a bound session: the session's Closed, or ShortcutsChanged with the
// shortcuts the portal now binds there.
struct PortalChange {
  enum class Kind { SessionClosed, ShortcutsChanged };
  Kind kind;
  std::string session;
  std::vector<std::string> bound_ids;
};

// Fails (Revoked) when `change` leaves `session` without `id`: the portal closed the session, or
// its shortcuts changed and `id` is no longer among them. A change to another session keeps the
// shortcut.
HotkeyResult portal_still_bound(const PortalChange& change, std::string_view session,
                                std::string_view id);

}  // namespace brevora::hotkey
