/*
 * Converts shortcut text to modifier bits plus one X keysym name, and turns that pair back into a
 * label for people. Parsing splits the text at each "+", trims and lower-cases the parts, then
 * looks the leading ones up as modifiers and the last one as the key; the first part that does not
 * fit ends it with an error quoting the user's own spelling. The lookup tables hold lower-case
 * names, so text must pass through lower() before it reaches them.
 */
#include "hotkey/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace brevora::hotkey {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The result is a view into the caller's characters, not a copy, so it must not outlive them. Text
// made only of whitespace comes back empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) {
    s.remove_prefix(1);
  }
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) {
    s.remove_suffix(1);
  }
  return s;
}

// Sets `bit` only on a match. Several spellings share one bit, so "Alt+Option+K" counts as the
// same modifier given twice.
bool modifier_of(const std::string& name, unsigned& bit) {
  static const std::array<std::pair<const char*, unsigned>, 13> table{{
      {"cmdorctrl", kControl},
      {"commandorcontrol", kControl},
      {"ctrl", kControl},
      {"control", kControl},
      {"shift", kShift},
      {"alt", kAlt},
      {"option", kAlt},
      {"altgr", kAlt},
      {"super", kSuper},
      {"cmd", kSuper},
      {"command", kSuper},
      {"meta", kSuper},
      {"win", kSuper},
  }};
  for (const auto& [n, b] : table) {
    if (name == n) {
      bit = b;
      return true;
    }
  }
  return false;
}

// The X keysym name of a key token, or empty when the token names no key we know.
std::string keysym_of(const std::string& name) {
  // Expects a lower-case, non-empty name. A typed "+" never gets here because it is the separator,
  // which is why that key is spelled "plus" in the named table.
  if (name.size() == 1) {
    const auto c = static_cast<unsigned char>(name[0]);
    if (std::isalnum(c) != 0) {
      return name;  // keysyms of letters are lower case, digits are themselves
    }
    static const std::array<std::pair<char, const char*>, 11> punct{{
        {'-', "minus"},
        {'=', "equal"},
        {',', "comma"},
        {'.', "period"},
        {'/', "slash"},
        {';', "semicolon"},
        {'\'', "apostrophe"},
        {'[', "bracketleft"},
        {']', "bracketright"},
        {'\\', "backslash"},
        {'`', "grave"},
    }};
    for (const auto& [ch, sym] : punct) {
      if (name[0] == ch) {
        return sym;
      }
    }
    return {};
  }
  // A lone "f" was already handled as a letter. The length limit leaves at most two digits, so
  // std::stoi cannot overflow; "f12" gives "F12", "f05" gives "F5", and "f0" or "f25" gives an
  // empty name.
  if (name[0] == 'f' && name.size() <= 3 &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int n = std::stoi(name.substr(1));
    return n >= 1 && n <= 24 ? "F" + std::to_string(n) : std::string{};
  }
  static const std::array<std::pair<const char*, const char*>, 24> named{{
      {"space", "space"},
      {"tab", "Tab"},
      {"enter", "Return"},
      {"return", "Return"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
      {"plus", "plus"},
      {"printscreen", "Print"},
      {"minus", "minus"},
  }};
  for (const auto& [n, sym] : named) {
    if (name == n) {
      return sym;
    }
  }
  return {};
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  if (trim(text).empty()) {
    return fail("the shortcut is empty");
  }
  Accelerator out;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto plus = text.find('+', start);
    // Empty parts are kept so that the loop below can refuse them: "Ctrl+" yields "Ctrl" and "",
    // since `start` may equal the text's length.
    parts.push_back(
        trim(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start)));
    if (plus == std::string_view::npos) {
      break;
    }
    start = plus + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string name = lower(parts[i]);
    if (name.empty()) {
      return fail("the shortcut \"" + std::string(text) + "\" has an empty part");
    }
    const bool last = i + 1 == parts.size();
    unsigned bit = 0;
    // Position decides the role: each part before the last must be a modifier, so "Space+Shift"
    // fails at "Space".
    if (!last) {
      if (!modifier_of(name, bit)) {
        return fail("\"" + std::string(parts[i]) + "\" is not a modifier key");
      }
      if ((out.modifiers & bit) != 0) {
        return fail("the modifier \"" + std::string(parts[i]) + "\" appears twice");
      }
      out.modifiers |= bit;
      continue;
    }
    // Checked before the key lookup so that "Ctrl+Shift" gets an error about the missing key
    // instead of one about an unknown key.
    if (modifier_of(name, bit)) {
      return fail("the shortcut \"" + std::string(text) + "\" has no key after its modifiers");
    }
    out.key = keysym_of(name);
    if (out.key.empty()) {
      return fail("\"" + std::string(parts[i]) + "\" is not a key this shortcut can use");
    }
  }
  return out;
}

// Modifiers appear in a fixed order, whatever order they were typed in. The result is for display
// and may not parse again: the keysym "Page_Up" is not a name the parser accepts.
std::string describe(const Accelerator& accelerator) {
  std::string out;
  const std::array<std::pair<unsigned, const char*>, 4> names{
      {{kControl, "Control"}, {kAlt, "Alt"}, {kSuper, "Super"}, {kShift, "Shift"}}};
  for (const auto& [bit, name] : names) {
    if ((accelerator.modifiers & bit) != 0) {
      out += name;
      out += '+';
    }
  }
  std::string key = accelerator.key;
  if (!key.empty()) {
    key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  }
  return out + key;
}

// The plain `base` mask comes first. With base 0x5, caps 0x2 and num 0, the candidates are 0x5,
// 0x7, 0x5, 0x7, and the result is 0x5, 0x7.
std::vector<unsigned> lock_variants(unsigned base, unsigned caps_mask, unsigned num_mask) {
  std::vector<unsigned> out;
  for (const unsigned extra : {0U, caps_mask, num_mask, caps_mask | num_mask}) {
    const unsigned mask = base | extra;
    if (std::find(out.begin(), out.end(), mask) == out.end()) {
      out.push_back(mask);
    }
  }
  return out;
}

}  // namespace brevora::hotkey
