/*
 * Turns a shortcut into passive X11 key grabs on the root window and calls a handler when the key
 * goes down or up. The backend first checks that GDK's default display is an X11 one, then builds
 * a grab object, which resolves the key name to a keycode, grabs it once per lock-key variant and
 * installs a GDK event filter. The backend owns the grab objects, so a registration lasts as long
 * as the backend does. The outcome goes to the done callback before register_hotkey returns.
 */
#include "hotkey/x11_hotkey.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <string>
#include <vector>

#include "lib/main_thread.h"

namespace brevora::hotkey {
namespace {

// The modifiers that must match exactly. Lock bits are left out, so a state of Shift, Lock and
// Control (1 + 2 + 4 = 7) is reduced to 5 and still equals a Control+Shift shortcut.
constexpr unsigned kRelevantMods = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned x11_mods(unsigned modifiers) {
  unsigned out = 0;
  out |= (modifiers & kShift) != 0 ? ShiftMask : 0U;
  out |= (modifiers & kControl) != 0 ? ControlMask : 0U;
  out |= (modifiers & kAlt) != 0 ? Mod1Mask : 0U;
  out |= (modifiers & kSuper) != 0 ? Mod4Mask : 0U;
  return out;
}

// The modifier bit Num Lock is mapped to (usually Mod2), or 0.
unsigned num_lock_mask(Display* dpy) {
  // Unused slots in the modifier map hold keycode 0, so searching for an unmapped key would match
  // an empty slot and yield a wrong bit.
  const KeyCode num_lock = XKeysymToKeycode(dpy, XK_Num_Lock);
  if (num_lock == 0) {
    return 0;
  }
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (map == nullptr) {
    return 0;
  }
  unsigned mask = 0;
  for (int mod = 0; mod < 8 && mask == 0; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      // The map is eight rows of max_keypermod keycodes, ordered Shift, Lock, Control, Mod1 to
      // Mod5. A hit in row 4 gives 1 << 4 = 16, which is Mod2Mask.
      if (map->modifiermap[mod * map->max_keypermod + k] == num_lock) {
        mask = 1U << static_cast<unsigned>(mod);
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return mask;
}

// One grabbed shortcut; ungrabs and removes its filter when destroyed.
class X11Grab {
 public:
  static tl::expected<std::unique_ptr<X11Grab>, HotkeyFailure> grab(GdkDisplay* display,
                                                                    const Accelerator& accelerator,
                                                                    KeyHandler handler) {
    Display* dpy = GDK_DISPLAY_XDISPLAY(display);
    const KeySym sym = XStringToKeysym(accelerator.key.c_str());
    if (sym == NoSymbol) {
      return hotkey_fail(HotkeyFailureReason::Failed,
                         "the X server does not know the key " + accelerator.key);
    }
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    if (code == 0) {
      return hotkey_fail(HotkeyFailureReason::Failed,
                         "the key " + accelerator.key + " is not on this keyboard");
    }
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    auto out = std::unique_ptr<X11Grab>(
        new X11Grab(display, root, code, x11_mods(accelerator.modifiers), std::move(handler)));
    // The server compares a grab's modifiers exactly, lock bits included, so a grab for the plain
    // combination alone would stay silent while Caps Lock is on.
    for (const unsigned mask : lock_variants(out->mods_, LockMask, num_lock_mask(dpy))) {
      // One trap per grab ties an error to one variant, and keeps GDK's own handler from ending
      // the process when the server refuses.
      gdk_x11_display_error_trap_push(display);
      XGrabKey(dpy, code, mask, out->xroot(), False, GrabModeAsync, GrabModeAsync);
      const int error = gdk_x11_display_error_trap_pop(display);  // syncs with the server
      if (error != 0) {
        // `out` going away releases the variants grabbed so far.
        if (error == BadAccess) {
          return hotkey_fail(HotkeyFailureReason::InUse,
                             describe(accelerator) + " is already taken by another application");
        }
        return hotkey_fail(HotkeyFailureReason::Failed, "the X server refused to grab " +
                                                            describe(accelerator) + " (X error " +
                                                            std::to_string(error) + ")");
      }
      // Recorded only after success, so the destructor ungrabs just what this object holds.
      out->grabbed_.push_back(mask);
    }
    // The filter keeps this raw address. Moving the unique_ptr later leaves the object where it
    // is, so the address stays valid until the destructor removes the filter.
    gdk_window_add_filter(root, &X11Grab::filter, out.get());
    out->filtering_ = true;
    return out;
  }

  ~X11Grab() {
    if (filtering_) {
      gdk_window_remove_filter(root_, &X11Grab::filter, this);
    }
    if (grabbed_.empty()) {
      return;
    }
    Display* dpy = GDK_DISPLAY_XDISPLAY(display_);
    gdk_x11_display_error_trap_push(display_);
    for (const unsigned mask : grabbed_) {
      XUngrabKey(dpy, code_, mask, xroot());
    }
    // The trap is popped without waiting for replies, so the flush is what sends the ungrabs out
    // now.
    XFlush(dpy);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  X11Grab(const X11Grab&) = delete;
  X11Grab& operator=(const X11Grab&) = delete;

 private:
  X11Grab(GdkDisplay* display, GdkWindow* root, KeyCode code, unsigned mods, KeyHandler handler)
      : display_(display), root_(root), code_(code), mods_(mods), handler_(std::move(handler)) {}

  Window xroot() const { return GDK_WINDOW_XID(root_); }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11Grab*>(data);
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) {
      return GDK_FILTER_CONTINUE;
    }
    const XKeyEvent& key = event->xkey;
    // Modifiers are compared for equality, so an extra Alt is a mismatch just as a missing Shift
    // is.
    if (key.keycode != self->code_ || (key.state & kRelevantMods) != self->mods_) {
      return GDK_FILTER_CONTINUE;
    }
    const KeyState state = event->type == KeyPress ? KeyState::Pressed : KeyState::Released;
    guarded("quick-add hotkey", [self, state] { self->handler_(state); });
    // Consumes the event, so GDK does not go on to deliver it to a window.
    return GDK_FILTER_REMOVE;
  }

  GdkDisplay* display_;
  GdkWindow* root_;
  KeyCode code_;
  unsigned mods_;
  KeyHandler handler_;
  std::vector<unsigned> grabbed_;
  bool filtering_ = false;
};

class X11HotkeyBackend final : public HotkeyBackend {
 public:
  void register_hotkey(const Accelerator& accelerator, KeyHandler handler,
                       RegisterDone done) override {
    done(grab(accelerator, std::move(handler)));
  }

 private:
  HotkeyResult grab(const Accelerator& accelerator, KeyHandler handler) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
      return hotkey_fail(HotkeyFailureReason::Failed, "no display is open");
    }
    if (!GDK_IS_X11_DISPLAY(display)) {
      return hotkey_fail(HotkeyFailureReason::Failed, "global shortcuts need an X11 display");
    }
    auto grab = X11Grab::grab(display, accelerator, std::move(handler));
    if (!grab) {
      return tl::unexpected(std::move(grab).error());
    }
    // Keeps the grab alive; dropping it here would release the shortcut at once.
    grabs_.push_back(std::move(*grab));
    return {};
  }

  std::vector<std::unique_ptr<X11Grab>> grabs_;
};

}  // namespace

std::unique_ptr<HotkeyBackend> make_x11_hotkey_backend() {
  return std::make_unique<X11HotkeyBackend>();
}

}  // namespace brevora::hotkey
