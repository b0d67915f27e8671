// X11 helper for end-to-end tests and the hotkey benchmark.
//   brevora-hotkey-tool grab          holds Control+Shift+Space (with the lock variants) as
//                                     another application would; prints "grabbed", then waits
//                                     until standard input closes
//   brevora-hotkey-tool time <title>  presses Control+Shift+Space through XTest and prints the
//                                     milliseconds until the window titled <title> is mapped
//                                     and has the input focus, as {"mappedMs":..,"focusedMs":..}

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Set by the error handler, which has no user data argument to carry it.
bool refused = false;

// Replaces Xlib's default handler, which would end the process. BadAccess is how the server
// refuses a key combination another client has grabbed; other errors are ignored.
int on_error(Display*, XErrorEvent* e) {
  refused = refused || e->error_code == BadAccess;
  return 0;
}

int grab(Display* dpy) {
  XSetErrorHandler(&on_error);
  const KeyCode space = XKeysymToKeycode(dpy, XK_space);
  // A grab matches the modifier state exactly, so each lock state needs its own. Control+Shift is
  // 5; with Lock (2) and Mod2 (16) the four masks are 5, 7, 21 and 23.
  for (const unsigned extra : {0U, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                               static_cast<unsigned>(LockMask | Mod2Mask)}) {
    XGrabKey(dpy, space, ControlMask | ShiftMask | extra, DefaultRootWindow(dpy), False,
             GrabModeAsync, GrabModeAsync);
  }
  // Grab requests are buffered and their errors arrive later, so refused means nothing until this
  // round trip is done.
  XSync(dpy, False);
  if (refused) {
    std::puts("refused");
    return 1;
  }
  std::puts("grabbed");
  // Output to a pipe is block-buffered; without the flush a waiting test would not see the line
  // while this process holds the grab.
  std::fflush(stdout);
  char buffer[64];
  // Input is discarded; only end of file or a read error ends the wait. The grabs last until main
  // closes the display.
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

// Looks only at direct children of the root and compares the whole title. Returns 0 when nothing
// matches or the query fails.
Window find_window(Display* dpy, const std::string& title) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &count) == 0) {
    return 0;
  }
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) != 0 && name != nullptr) {
      if (title == name) {
        found = children[i];
      }
      // Xlib allocated the name, so it is freed for matching and non-matching windows alike.
      XFree(name);
    }
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

void press_shortcut(Display* dpy) {
  const KeyCode keys[] = {XKeysymToKeycode(dpy, XK_Control_L), XKeysymToKeycode(dpy, XK_Shift_L),
                          XKeysymToKeycode(dpy, XK_space)};
  for (const KeyCode k : keys) {
    XTestFakeKeyEvent(dpy, k, True, 0);
  }
  // Releases in reverse order, so the modifiers are still down when space goes up.
  for (int i = 2; i >= 0; --i) {
    XTestFakeKeyEvent(dpy, keys[i], False, 0);
  }
  XFlush(dpy);
}

int time_window(Display* dpy, const std::string& title) {
  const Window window = find_window(dpy, title);
  if (window == 0) {
    std::printf("{\"error\":\"no window titled %s\"}\n", title.c_str());
    return 1;
  }
  // Events are selected before the state is read and the keys are pressed, so a quick map or focus
  // change is not missed.
  XSelectInput(dpy, window, StructureNotifyMask | FocusChangeMask);
  XWindowAttributes attrs{};
  XGetWindowAttributes(dpy, window, &attrs);
  XSync(dpy, False);
  // Taken after the sync, so the set-up requests are not part of the measured time.
  const auto start = Clock::now();
  bool mapped = attrs.map_state == IsViewable;
  // A window already on screen counts as mapped at 0 ms, leaving only the focus to wait for; -1
  // marks an event not seen yet.
  double mapped_ms = mapped ? 0 : -1;
  double focused_ms = -1;
  press_shortcut(dpy);
  const auto deadline = start + std::chrono::seconds(5);
  while (focused_ms < 0 || mapped_ms < 0) {
    // Drains Xlib's own queue before polling: events already read from the socket would not wake
    // poll.
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (event.type == MapNotify && mapped_ms < 0) {
        mapped_ms = ms;
      } else if (event.type == FocusIn && focused_ms < 0) {
        focused_ms = ms;
      }
    }
    if (focused_ms >= 0 && mapped_ms >= 0) {
      break;
    }
    if (Clock::now() > deadline) {
      std::printf("{\"error\":\"timed out\",\"mappedMs\":%.2f,\"focusedMs\":%.2f}\n", mapped_ms,
                  focused_ms);
      return 1;
    }
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    // The 50 ms limit lets the loop check its five-second deadline even when no event comes.
    poll(&fd, 1, 50);
  }
  std::printf("{\"mappedMs\":%.2f,\"focusedMs\":%.2f}\n", mapped_ms, focused_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fputs("cannot open the display\n", stderr);
    return 2;
  }
  // Exit status 2 covers bad usage and a display that cannot be opened; 1 means the grab or the
  // timing failed.
  int status = 2;
  if (argc == 2 && std::strcmp(argv[1], "grab") == 0) {
    status = grab(dpy);
  } else if (argc == 3 && std::strcmp(argv[1], "time") == 0) {
    status = time_window(dpy, argv[2]);
  } else {
    std::fputs("usage: brevora-hotkey-tool grab | time <window title>\n", stderr);
  }
  XCloseDisplay(dpy);
  return status;
}
