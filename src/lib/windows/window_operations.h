#pragma once
// The window operations the shell runs on its own (tray menu, hotkey, second launch, a click on
// a notification) and the commands that let a page run them.
//
// Main thread only; every operation on a window that does not exist does nothing.
//
//   show_main_window {} / hide_quick_add {}      → null
//   window.close|hide|show|set_focus|minimize|unminimize|start_dragging|toggle_maximize {}
//                                                → null (on the calling window)
//   window.is_maximized {}                       → boolean

#include <functional>

#include "lib/command_router.h"
#include "lib/windows/window_host.h"

namespace brevora::windows {

// Show, unminimize, focus `main` (in that order: focus only takes on a visible, restored window).
void show_main(WindowHost& host);
// Centre, show, focus `quickadd`.
void show_quick_add(WindowHost& host);
// Hide `quickadd`; `main` is not touched.
void hide_quick_add(WindowHost& host);

// Answers the window host once it exists (nullptr before: the commands then do nothing).
using WindowHostSource = std::function<WindowHost*()>;

void register_window_commands(CommandRouter& router, const WindowHostSource& windows);

}  // namespace brevora::windows
