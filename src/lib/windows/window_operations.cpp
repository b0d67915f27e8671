/*
 * Runs short sequences of WindowHost calls for the shell and registers commands that reach the
 * same host from a page. Shell commands act on a fixed window, while the "window." commands act on
 * the one named in the call context. Each handler asks for the host anew, so registration may come
 * before the windows exist.
 */
#include "lib/windows/window_operations.h"

#include <string_view>
#include <utility>

namespace brevora::windows {

void show_main(WindowHost& host) {
  if (!host.exists(kMainWindow)) {
    return;
  }
  host.show(kMainWindow);
  host.unminimize(kMainWindow);
  host.set_focus(kMainWindow);
}

void show_quick_add(WindowHost& host) {
  if (!host.exists(kQuickAddWindow)) {
    return;
  }
  // Centred first, so a hidden window appears in its place instead of moving after it is shown.
  host.center(kQuickAddWindow);
  host.show(kQuickAddWindow);
  host.set_focus(kQuickAddWindow);
}

void hide_quick_add(WindowHost& host) {
  if (host.exists(kQuickAddWindow)) {
    host.hide(kQuickAddWindow);
  }
}

void register_window_commands(CommandRouter& router, const WindowHostSource& windows) {
  // The shell's own operations, whichever window asks.
  for (const auto& [name, op] :
       {std::pair{"show_main_window", &show_main}, std::pair{"hide_quick_add", &hide_quick_add}}) {
    // The handler holds its own copies of the source and the function pointer, because it is used
    // after this loop has ended.
    router.add_sync(name, {}, [windows, op = op](const Json&, const CallContext&) {
      if (WindowHost* host = windows()) {
        op(*host);
      }
      return null_result();
    });
  }

  // The page's own window: the one that calls.
  using Op = void (WindowHost::*)(std::string_view);
  const std::pair<const char*, Op> ops[] = {
      {"window.close", &WindowHost::request_close},
      {"window.hide", &WindowHost::hide},
      {"window.show", &WindowHost::show},
      {"window.set_focus", &WindowHost::set_focus},
      {"window.minimize", &WindowHost::minimize},
      {"window.unminimize", &WindowHost::unminimize},
      {"window.start_dragging", &WindowHost::start_dragging},
      {"window.toggle_maximize", &WindowHost::toggle_maximize},
  };
  for (const auto& [name, op] : ops) {
    router.add_sync(name, {},
                    [windows, op = op](const Json&, const CallContext& ctx) -> CommandResult {
                      // The label comes from the context and the arguments are ignored, so a page
                      // cannot name another window.
                      if (WindowHost* host = windows()) {
                        (host->*op)(ctx.window_label);
                      }
                      return null_result();
                    });
  }
  router.add_sync(
      "window.is_maximized", {}, [windows](const Json&, const CallContext& ctx) -> CommandResult {
        WindowHost* host = windows();
        // The null test comes first, so the answer is false, not null, while there is no host.
        return CommandValue{Json(host != nullptr && host->is_maximized(ctx.window_label))};
      });
}

}  // namespace brevora::windows
