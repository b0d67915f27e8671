#pragma once
// The windows as the shell's facilities see them. Implemented by the platform layer.
// Main thread only; from another thread, post_to_main() first. An operation on a label that
// names no window does nothing.

#include <string_view>

#include "lib/command_router.h"

namespace brevora {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kQuickAddWindow = "quickadd";

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  virtual bool exists(std::string_view label) const = 0;
  virtual bool is_visible(std::string_view label) const = 0;
  virtual bool is_minimized(std::string_view label) const = 0;
  virtual bool is_maximized(std::string_view label) const = 0;

  virtual void show(std::string_view label) = 0;
  virtual void hide(std::string_view label) = 0;
  virtual void set_focus(std::string_view label) = 0;
  virtual void minimize(std::string_view label) = 0;
  virtual void unminimize(std::string_view label) = 0;
  virtual void center(std::string_view label) = 0;
  virtual void toggle_maximize(std::string_view label) = 0;
  virtual void start_dragging(std::string_view label) = 0;
  // A close request: the window-event hook decides (main and quickadd hide instead).
  virtual void request_close(std::string_view label) = 0;

  // Sends an event with a JSON payload to the page of every window / of one window.
  virtual void emit_all(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

  // Ends the event loop; the process then exits with `status`.
  virtual void quit(int status) = 0;
};

}  // namespace brevora
