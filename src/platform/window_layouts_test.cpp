#include "platform/window_layouts.h"

#include <gtest/gtest.h>

#include "lib/windows/window_host.h"

namespace brevora::platform {
namespace {

// Hidden to the tray, the main window gives back its web process's cache; quick add keeps it so
// the hotkey shows it at once.
TEST(WindowLayouts, OnlyTheMainWindowReleasesItsCacheWhenHidden) {
  struct Case {
    std::string_view label;
    bool releases;
  };
  const Case cases[] = {{kMainWindow, true}, {kQuickAddWindow, false}};
  for (const auto& c : cases) {
    const WindowLayout* found = nullptr;
    for (const auto& layout : kWindowLayouts) {
      if (layout.label == c.label) {
        found = &layout;
      }
    }
    ASSERT_NE(found, nullptr) << c.label;
    EXPECT_EQ(found->releases_cache_when_hidden, c.releases) << c.label;
  }
}

}  // namespace
}  // namespace brevora::platform
