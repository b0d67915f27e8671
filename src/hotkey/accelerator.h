#pragma once
// Accelerator texts such as "CmdOrCtrl+Shift+Space": modifiers and one key joined by "+".
// Names are matched without regard to letter case. On this platform "CmdOrCtrl" is Control and
// "Cmd"/"Super"/"Meta" is the Super (logo) key.

#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace brevora::hotkey {

enum Modifier : unsigned {
  kShift = 1U << 0,
  kControl = 1U << 1,
  kAlt = 1U << 2,
  kSuper = 1U << 3,
};

struct Accelerator {
  unsigned modifiers = 0;  // Modifier bits
  std::string key;         // the X keysym name of the key, e.g. "space", "a", "F5"

  bool operator==(const Accelerator&) const = default;
};

// Fails with a sentence naming the part that is wrong.
Result<Accelerator> parse_accelerator(std::string_view text);

// Human-readable form, e.g. "Control+Shift+Space".
std::string describe(const Accelerator& accelerator);

// Every modifier mask to grab so that Caps Lock and Num Lock being on do not break the
// shortcut: `base`, base|caps, base|num, base|caps|num (duplicates dropped when a mask is 0).
std::vector<unsigned> lock_variants(unsigned base, unsigned caps_mask, unsigned num_mask);

}  // namespace brevora::hotkey
