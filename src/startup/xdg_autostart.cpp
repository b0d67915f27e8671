/*
 * Writes, reads and deletes the desktop entry that starts the program at login. Enabling checks
 * the executable, reads the entry already on disk and passes its text to autostart_entry, which
 * builds a new one and repeats the switch-off keys read_switch_off found. user_disabled uses the
 * same parser, so reading and rewriting agree on what counts as switched off.
 */
#include "startup/xdg_autostart.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

#include "brevora/build_config.h"

namespace brevora::startup {

namespace fs = std::filesystem;

namespace {

// An argument holding one of these gets double quotes. The percent sign is not listed because it
// is doubled with or without quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The [Desktop Entry] switch-off keys, last occurrence winning as in GLib's key files.
struct SwitchOff {
  bool hidden = false;
  bool gnome_disabled = false;
};

SwitchOff read_switch_off(std::string_view text) {
  SwitchOff out;
  bool in_entry = false;
  std::size_t start = 0;
  // start passes text.size() only after the last line, so a final line without a newline is still
  // read.
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    const std::string_view line =
        trim(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (line.front() == '[') {
      // Each group header sets or clears the flag, so keys before the first header or under
      // [Desktop Action quit] are ignored.
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    const auto eq = line.find('=');
    if (!in_entry || eq == std::string_view::npos) {
      continue;
    }
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    if (key == "Hidden") {
      // Assigned rather than or-ed, so Hidden=true followed by Hidden=false ends as false. The
      // comparison is case-sensitive: True does not count.
      out.hidden = value == "true" || value == "1";
    } else if (key == "X-GNOME-Autostart-enabled") {
      out.gnome_disabled = value == "false" || value == "0";
    }
  }
  return out;
}

}  // namespace

std::string key_file_string(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Escapes in two layers. For /a b\c the space forces quotes and the backslash is doubled, giving
// "/a b\\c"; key_file_string then doubles both, so the file holds "/a b\\\\c". An empty argument
// is quoted too, or it would disappear from the command line.
std::string desktop_exec_argument(std::string_view arg) {
  std::string quoted;
  const bool needs_quotes = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  if (needs_quotes) {
    quoted.push_back('"');
  }
  for (const char c : arg) {
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      quoted.push_back('\\');
    }
    quoted.push_back(c);
    if (c == '%') {
      quoted.push_back('%');  // a literal percent sign, not a field code
    }
  }
  if (needs_quotes) {
    quoted.push_back('"');
  }
  // The key file's string escapes apply on top of the Exec quoting.
  return key_file_string(quoted);
}

std::string autostart_entry(std::string_view executable, std::string_view previous) {
  const SwitchOff keep = read_switch_off(previous);
  const std::string name = config::kProductName;
  std::string out = "[Desktop Entry]\nType=Application\nName=" + name + "\nComment=Start " + name +
                    " in the tray\nExec=" + desktop_exec_argument(executable) +
                    " --minimized\nTerminal=false\n";
  if (keep.hidden) {
    out += "Hidden=true\n";
  }
  if (keep.gnome_disabled) {
    out += "X-GNOME-Autostart-enabled=false\n";
  }
  return out;
}

bool autostart_entry_locked(std::string_view text) {
  const SwitchOff off = read_switch_off(text);
  return off.hidden || off.gnome_disabled;
}

fs::path default_autostart_entry_path() {
  return fs::path(g_get_user_config_dir()) / "autostart" / "com.brevora.tasks.desktop";
}

Result<bool> XdgAutostartService::is_enabled() {
  std::error_code ec;
  // A missing file gives plain false; ec reports a lookup that itself failed, as in a folder that
  // may not be searched.
  const bool exists = fs::exists(entry_, ec);
  if (ec) {
    return fail(entry_.string() + ": " + ec.message());
  }
  return exists;
}

Result<void> XdgAutostartService::set_enabled(bool enabled) {
  std::error_code ec;
  if (!enabled) {
    fs::remove(entry_, ec);
    if (ec) {
      return fail("could not delete " + entry_.string() + ": " + ec.message());
    }
    return {};
  }
  // Checked before the file is touched, so a bad executable leaves the existing entry as it was.
  auto exe = checked_executable(executable_);
  if (!exe) {
    return fail(exe.error());
  }
  // Must be read before the write replaces the file. With no old entry it stays empty and no
  // switch-off is carried over.
  std::string previous;
  if (std::ifstream in(entry_, std::ios::binary); in) {
    previous.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return write_file_atomically(entry_, autostart_entry(exe->string(), previous));
}

UserDisabled XdgAutostartService::user_disabled() const {
  std::ifstream in(entry_, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // An entry that exists but cannot be opened, or whose existence cannot be determined, is
    // Unknown; a missing one is No.
    return fs::exists(entry_, ec) || ec ? UserDisabled::Unknown : UserDisabled::No;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return autostart_entry_locked(text.str()) ? UserDisabled::Yes : UserDisabled::No;
}

}  // namespace brevora::startup
