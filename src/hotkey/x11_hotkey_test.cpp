// The X11 key grab against a private Xvfb, with key presses injected through XTest.
#include "hotkey/x11_hotkey.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) must come after GoogleTest.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>

#include <initializer_list>
#include <memory>

#include "hotkey/testing/xvfb.h"

namespace brevora::hotkey {
namespace {

// Another X client: types keys and may hold grabs of its own.
class OtherClient {
 public:
  // A connection of its own matters: the server refuses a grab only when a different client holds
  // it. A failed connection leaves null, which ok() reports.
  explicit OtherClient(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~OtherClient() {
    if (dpy_ != nullptr) {
      XCloseDisplay(dpy_);
    }
  }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  bool ok() const { return dpy_ != nullptr; }

  // Presses in the given order and releases in reverse, so the modifiers are still down when the
  // last key comes up. The filter compares modifiers on release too, so this order is what yields
  // a Released report.
  void tap(std::initializer_list<KeySym> chord) {
    for (const KeySym sym : chord) {
      XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), True, 0);
    }
    for (auto it = std::rbegin(chord); it != std::rend(chord); ++it) {
      XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, *it), False, 0);
    }
    XSync(dpy_, False);
  }

  // Grabs Control+Shift+Space with `extra` modifiers; answers whether the server allowed it.
  bool grab(unsigned extra) {
    // Static because a handler without captures can reach nothing local; reset on each call so an
    // earlier refusal does not carry over.
    static bool refused = false;
    refused = false;
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
      refused = e->error_code == BadAccess;
      return 0;
    });
    XGrabKey(dpy_, XKeysymToKeycode(dpy_, XK_space), ControlMask | ShiftMask | extra,
             DefaultRootWindow(dpy_), False, GrabModeAsync, GrabModeAsync);
    // X errors arrive asynchronously. The round trip brings a refusal in while the temporary
    // handler is still installed.
    XSync(dpy_, False);
    XSetErrorHandler(previous);
    return !refused;
  }

  void ungrab_all() {
    XUngrabKey(dpy_, AnyKey, AnyModifier, DefaultRootWindow(dpy_));
    XSync(dpy_, False);
  }

 private:
  Display* dpy_;
};

class X11HotkeyTest : public ::testing::Test {
 protected:
  // The display variable and the allowed backend must be set before gdk_init, which opens the
  // default display from them. One server and one GDK connection serve the whole suite.
  static void SetUpTestSuite() {
    xvfb_ = new testing::Xvfb();
    if (xvfb_->ok()) {
      g_setenv("DISPLAY", xvfb_->display().c_str(), TRUE);
      gdk_set_allowed_backends("x11");
      gdk_init(nullptr, nullptr);
    }
  }
  static void TearDownTestSuite() {
    // GDK keeps its connection until exit; the server goes with the suite.
    delete xvfb_;
  }
  // GDK is left uninitialised when the server did not start, so each test has to stop here in that
  // case.
  void SetUp() override { ASSERT_TRUE(xvfb_->ok()) << xvfb_->error(); }

  // Key events reach the filter only while the default main context runs. Iterations do not block,
  // so the loop ends on time even when no event comes.
  static void pump(int ms) {
    const gint64 until = g_get_monotonic_time() + gint64{ms} * 1000;
    while (g_get_monotonic_time() < until) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
  }

  static testing::Xvfb* xvfb_;
  std::vector<KeyState> seen;
};
testing::Xvfb* X11HotkeyTest::xvfb_ = nullptr;

const Accelerator kShortcut{kControl | kShift, "space"};

// The grab answers inside the call.
HotkeyResult register_now(HotkeyBackend& backend, const Accelerator& accelerator,
                          KeyHandler handler) {
  // Stands as the result if the callback never runs, so a missing answer shows up as a failure.
  HotkeyResult out = hotkey_fail(HotkeyFailureReason::Failed, "no answer");
  backend.register_hotkey(accelerator, std::move(handler),
                          [&out](HotkeyResult registered) { out = std::move(registered); });
  return out;
}

TEST_F(X11HotkeyTest, PressesAreReportedWithAndWithoutLockKeys) {
  auto backend = make_x11_hotkey_backend();
  ASSERT_TRUE(register_now(*backend, kShortcut, [this](KeyState s) { seen.push_back(s); }));
  OtherClient keyboard(xvfb_->display());
  ASSERT_TRUE(keyboard.ok());

  keyboard.tap({XK_Control_L, XK_Shift_L, XK_space});
  pump(150);
  EXPECT_EQ(seen, (std::vector<KeyState>{KeyState::Pressed, KeyState::Released}));

  // Near misses do not fire.
  seen.clear();
  keyboard.tap({XK_Control_L, XK_space});
  // Alt adds Mod1Mask, which is not part of the shortcut, so the combination differs although
  // Control, Shift and Space are all down.
  keyboard.tap({XK_Control_L, XK_Shift_L, XK_Alt_L, XK_space});
  pump(150);
  EXPECT_TRUE(seen.empty());

  for (const KeySym lock : {XK_Caps_Lock, XK_Num_Lock}) {
    seen.clear();
    keyboard.tap({lock});  // on
    keyboard.tap({XK_Control_L, XK_Shift_L, XK_space});
    // The lock state lives in the server, so leaving it on would affect the next round and later
    // tests.
    keyboard.tap({lock});  // off again
    pump(150);
    // Two reports are one press and one release; a variant that fired twice would give four.
    EXPECT_EQ(seen.size(), 2u) << XKeysymToString(lock);
  }
}

TEST_F(X11HotkeyTest, ReleasingTheBackendReleasesTheGrab) {
  OtherClient other(xvfb_->display());
  {
    auto backend = make_x11_hotkey_backend();
    ASSERT_TRUE(register_now(*backend, kShortcut, [](KeyState) {}));
    EXPECT_FALSE(other.grab(0));
  }
  // The destructor flushes its ungrab requests without waiting for the server, so a moment passes
  // before the other client tries.
  pump(50);
  EXPECT_TRUE(other.grab(0));
  other.ungrab_all();
}

TEST_F(X11HotkeyTest, GrabHeldElsewhereIsRefusedAndNothingIsLeftGrabbed) {
  OtherClient other(xvfb_->display());
  ASSERT_TRUE(other.ok());
  // The other client holds only the Caps Lock variant: the plain grab succeeds first and must
  // be undone when the next one is refused.
  ASSERT_TRUE(other.grab(LockMask));
  auto backend = make_x11_hotkey_backend();
  auto registered = register_now(*backend, kShortcut, [this](KeyState s) { seen.push_back(s); });
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error(),
            (HotkeyFailure{HotkeyFailureReason::InUse,
                           "Control+Shift+Space is already taken by another application"}));

  OtherClient third(xvfb_->display());
  // The plain combination was never held by the other client, so a refusal here could only come
  // from the backend's first, successful grab.
  EXPECT_TRUE(third.grab(0)) << "the refused registration left a grab behind";
  third.ungrab_all();
  other.ungrab_all();
}

TEST_F(X11HotkeyTest, UnknownKeyIsRefused) {
  auto backend = make_x11_hotkey_backend();
  // The name already fails to resolve to a keysym, before a grab is tried, hence Failed and not
  // InUse.
  auto registered = register_now(*backend, Accelerator{kControl, "NoSuchKey"}, [](KeyState) {});
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error().reason, HotkeyFailureReason::Failed);
  EXPECT_NE(registered.error().text.find("NoSuchKey"), std::string::npos);
}

}  // namespace
}  // namespace brevora::hotkey
