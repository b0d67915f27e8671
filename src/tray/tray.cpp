/*
 * Connects a platform tray icon to the application's windows. Tray::build() hands the factory two
 * callbacks bound to the host: menu ids go through handle_menu_event(), and a missing tray host
 * brings up the main window. The update_tray command reaches the same icon through
 * Tray::set_tooltip().
 */
#include "tray/tray.h"

#include <string>

#include "lib/log.h"
#include "lib/windows/window_operations.h"

namespace brevora::tray {

void handle_menu_event(std::string_view item_id, WindowHost& host) {
  if (item_id == kQuickAddItem) {
    windows::show_quick_add(host);
  } else if (item_id == kOpenItem) {
    windows::show_main(host);
  } else if (item_id == kQuitItem) {
    host.quit(0);
  }
}

Result<void> Tray::build(WindowHost& host, const TrayIconFactory& factory) {
  // A repeated build succeeds without calling the factory, so the first icon and its host stay in
  // use.
  if (icon_) {
    return {};
  }
  TrayIconEvents events;
  events.on_menu = [&host](std::string_view id) { handle_menu_event(id, host); };
  events.on_no_host = [&host] {
    log_line("tray: no tray host on the session bus; showing the main window");
    windows::show_main(host);
  };
  auto icon = factory(TrayIconOptions{}, std::move(events));
  if (!icon) {
    return fail(std::move(icon).error());
  }
  // A factory can report success yet deliver null; storing that would make build() succeed with
  // is_built() still false.
  if (*icon == nullptr) {
    return fail("the tray icon could not be created");
  }
  icon_ = std::move(*icon);
  return {};
}

void Tray::set_tooltip(std::string_view tooltip, std::string_view title) {
  if (!icon_) {
    return;
  }
  icon_->set_tooltip(tooltip);
  icon_->set_title(title);
}

void register_tray_commands(CommandRouter& router, Tray& tray) {
  router.add_sync("update_tray", {{"tooltip", ArgType::Text}, {"title", ArgType::Text}},
                  [&tray](const Json& args, const CallContext&) -> CommandResult {
                    tray.set_tooltip(args.at("tooltip").get_ref<const std::string&>(),
                                     args.at("title").get_ref<const std::string&>());
                    return null_result();
                  });
}

}  // namespace brevora::tray
