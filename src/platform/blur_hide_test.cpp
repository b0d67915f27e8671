#include "platform/blur_hide.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace brevora::platform {
namespace {

// Events as letters: h hidden, i focus in, o focus out. The answer marks each o that hides the
// window with H and each o that does not with '-'.
std::string run(std::string_view events) {
  BlurHide rule;
  std::string hides;
  for (const char event : events) {
    if (event == 'h') {
      rule.hidden();
    } else if (event == 'i') {
      rule.focus_in();
    } else if (event == 'o') {
      hides.push_back(rule.focus_out() ? 'H' : '-');
    }
  }
  return hides;
}

TEST(BlurHide, HidesOnlyOnLosingAFocusGainedSinceLastHidden) {
  struct Case {
    const char* what;
    const char* events;
    const char* hides;
  };
  const Case cases[] = {
      {"shown, focused, another window takes the focus", "io", "H"},
      {"never focused: nothing to lose", "o", "-"},
      {"hidden while focused, the loss reported while hidden", "iho", "-"},
      // Closed, shown again at once: the earlier showing's loss comes after the new show.
      {"hidden while focused, the loss reported after the next show, then focused", "ihoio", "-H"},
      {"focused again while focused (shown again while shown)", "iio", "H"},
      {"a second loss without a gain in between", "ioo", "H-"},
      {"focused again after a loss", "ioio", "HH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.events), c.hides);
  }
}

}  // namespace
}  // namespace brevora::platform
