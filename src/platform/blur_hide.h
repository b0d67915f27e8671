#pragma once
// When a window that hides on losing the focus should hide.
//
// The loss of a focus can be reported late: a Wayland compositor (or an X server under load) may
// report the focus the window held before it was last hidden only after it was shown again. That
// loss belongs to the earlier showing, so only a focus gained since the window was last hidden
// can be lost; focus changes come in order, so the late loss always precedes the new gain.

#include <utility>

namespace brevora::platform {

class BlurHide {
 public:
  void hidden() { focused_ = false; }
  void focus_in() { focused_ = true; }
  // Whether this loss of the focus hides the window.
  bool focus_out() { return std::exchange(focused_, false); }

 private:
  bool focused_ = false;
};

}  // namespace brevora::platform
