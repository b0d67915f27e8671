#pragma once
// The tray icon and its three-item menu, whose items run the window operations
// (lib/windows/window_operations.h) or quit.
//
// Main thread only. The rules here are platform-free; the icon itself is a TrayIcon made by a
// factory (the StatusNotifierItem backend in sni_tray.h, or a fake in tests). Every menu action
// swallows its errors; only building the icon can fail.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "brevora/build_config.h"
#include "lib/command_router.h"
#include "lib/result.h"
#include "lib/windows/window_host.h"
#include "tray/tray_icon.h"

namespace brevora::tray {

inline constexpr std::string_view kTrayId = "brevora-tray";
inline constexpr std::string_view kInitialTooltip = config::kProductName;

inline constexpr std::string_view kOpenItem = "tray-open";
inline constexpr std::string_view kQuickAddItem = "tray-quick-add";
inline constexpr std::string_view kQuitItem = "tray-quit";

struct MenuItem {
  std::string_view id;
  std::string_view label;
};

// In menu order; all enabled, no accelerators, no separators.
inline constexpr std::array<MenuItem, 3> kMenuItems{{
    {kOpenItem, "Open Brevora Tasks"},
    {kQuickAddItem, "Quick add task"},
    {kQuitItem, "Quit"},
}};

// Runs the action of a menu item by its id; an unknown id is ignored.
void handle_menu_event(std::string_view item_id, WindowHost& host);

// The platform's tray icon, once built.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_tooltip(std::string_view text) = 0;
  // An empty text removes the title shown next to the icon.
  virtual void set_title(std::string_view text) = 0;
};

// How long the icon waits for a tray host to show it before the main window is shown instead
// (an app started minimized would otherwise be out of reach).
inline constexpr std::chrono::milliseconds kHostWait{5000};

struct TrayIconOptions {
  std::string_view id = kTrayId;
  std::string_view tooltip = kInitialTooltip;
  const IconBitmap* icon = &tray_icon_rgba();
  bool icon_is_template = true;
  bool menu_on_left_click = true;
  const std::array<MenuItem, 3>* items = &kMenuItems;
  std::chrono::milliseconds host_wait = kHostWait;
};

// Called on the main thread with the id of the activated menu item.
using MenuEventHandler = std::function<void(std::string_view item_id)>;

// What the icon reports, always on the main thread.
struct TrayIconEvents {
  MenuEventHandler on_menu;
  // No tray host appeared within the options' host_wait; the icon registers with one that comes
  // later all the same.
  std::function<void()> on_no_host;
};

using TrayIconFactory =
    std::function<Result<std::unique_ptr<TrayIcon>>(const TrayIconOptions&, TrayIconEvents)>;

class Tray {
 public:
  // Set-up step: builds the icon with its menu; menu actions then act on `host`, which must
  // outlive the tray. When no tray host shows the icon in time, the main window is shown so the
  // app stays reachable. An error aborts start-up.
  Result<void> build(WindowHost& host, const TrayIconFactory& factory);
  bool is_built() const { return icon_ != nullptr; }

  // Tooltip first, then the title; does nothing before the icon exists.
  void set_tooltip(std::string_view tooltip, std::string_view title);

 private:
  std::unique_ptr<TrayIcon> icon_;
};

// update_tray. `tray` must outlive the router.
void register_tray_commands(CommandRouter& router, Tray& tray);

}  // namespace brevora::tray
