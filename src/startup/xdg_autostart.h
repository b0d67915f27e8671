#pragma once
// Launch at login on this platform: the XDG autostart entry
// <user config dir>/autostart/com.brevora.tasks.desktop running the resolved executable with
// --minimized. "Enabled" means the entry exists; it reads as switched off by the user
// (locked) when it carries Hidden=true or X-GNOME-Autostart-enabled=false, which desktops'
// startup-application settings write.

#include <filesystem>
#include <string>
#include <string_view>

#include "startup/login_item.h"

namespace brevora::startup {

// A string value of a key file: backslashes and control characters escaped.
std::string key_file_string(std::string_view value);

// One argument quoted for a desktop entry's Exec key (quoting, %-escaping and the key file's
// own backslash escaping), so any path runs as exactly that one argument.
std::string desktop_exec_argument(std::string_view arg);

// The entry's text. `keep_user_switch_off` carries over the user's switch-off keys from `previous`.
std::string autostart_entry(std::string_view executable, std::string_view previous = {});

// Whether an entry's [Desktop Entry] group switches it off. Malformed text reads as not locked.
bool autostart_entry_locked(std::string_view text);

std::filesystem::path default_autostart_entry_path();

class XdgAutostartService final : public LoginItemService {
 public:
  XdgAutostartService(std::filesystem::path entry, ExecutablePath executable)
      : entry_(std::move(entry)), executable_(std::move(executable)) {}

  Result<bool> is_enabled() override;
  // Enabling (re)writes the entry, keeping a switch-off the user made in the desktop's settings.
  // Disabling deletes it; a missing entry is already disabled.
  Result<void> set_enabled(bool enabled) override;
  UserDisabled user_disabled() const;

 private:
  std::filesystem::path entry_;
  ExecutablePath executable_;
};

}  // namespace brevora::startup
