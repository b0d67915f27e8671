/*
 * Checks the parser with tables of accepted and refused texts, then the display label and the
 * lock-key masks. Accepted texts are compared by modifier bits and keysym name, refused ones by a
 * piece of the error message.
 */
#include "hotkey/accelerator.h"

#include <gtest/gtest.h>

namespace brevora::hotkey {
namespace {

// Covers aliases, mixed case, spaces around "+", punctuation, and a key without modifiers.
TEST(Accelerator, Parses) {
  struct Case {
    const char* text;
    unsigned mods;
    const char* key;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Shift+Space", kControl | kShift, "space"},
      {"cmdorctrl+shift+space", kControl | kShift, "space"},
      {"CommandOrControl+Alt+K", kControl | kAlt, "k"},
      {"Ctrl + Shift + F12", kControl | kShift, "F12"},
      {"Super+Enter", kSuper, "Return"},
      {"Cmd+Option+ArrowUp", kSuper | kAlt, "Up"},
      {"Shift+/", kShift, "slash"},
      {"Control+7", kControl, "7"},
      {"PageDown", 0, "Page_Down"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    // ASSERT stops the test here on a failed parse, before the lines below dereference the result.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.mods) << c.text;
    EXPECT_EQ(parsed->key, c.key) << c.text;
  }
}

// "Ctrl+Control+A" fails because both names set the same bit.
TEST(Accelerator, Refuses) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "the shortcut is empty"},
      {"   ", "the shortcut is empty"},
      {"CmdOrCtrl+Shift", "has no key after its modifiers"},
      {"CmdOrCtrl++Space", "has an empty part"},
      {"CmdOrCtrl+Shift+", "has an empty part"},
      {"Hyper+Space", "\"Hyper\" is not a modifier key"},
      {"Space+Shift", "\"Space\" is not a modifier key"},
      {"Ctrl+Control+A", "appears twice"},
      {"Ctrl+F25", "\"F25\" is not a key"},
      {"Ctrl+Spacebar", "\"Spacebar\" is not a key"},
      {"Ctrl+é", "is not a key"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed) << c.text;
    // Searches for a fragment because the full messages also quote the shortcut or the part at
    // fault.
    EXPECT_NE(parsed.error().find(c.error), std::string::npos) << c.text << ": " << parsed.error();
  }
}

// The modifiers in the expected labels follow the fixed order of describe().
TEST(Accelerator, Describe) {
  EXPECT_EQ(describe(*parse_accelerator("CmdOrCtrl+Shift+Space")), "Control+Shift+Space");
  EXPECT_EQ(describe(*parse_accelerator("Alt+Super+a")), "Alt+Super+A");
}

// With these masks the expected list is 0x5, 0x7, 0x15, 0x17, in that order.
TEST(Accelerator, LockVariants) {
  constexpr unsigned kBase = 0x5;
  constexpr unsigned kCaps = 0x2;
  constexpr unsigned kNum = 0x10;
  EXPECT_EQ(lock_variants(kBase, kCaps, kNum),
            (std::vector<unsigned>{kBase, kBase | kCaps, kBase | kNum, kBase | kCaps | kNum}));
  // No Num Lock on the keyboard: no duplicate grabs.
  EXPECT_EQ(lock_variants(kBase, kCaps, 0), (std::vector<unsigned>{kBase, kBase | kCaps}));
}

}  // namespace
}  // namespace brevora::hotkey
