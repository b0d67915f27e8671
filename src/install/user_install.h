#pragma once
// The per-user install: `brevora-tasks --install`, run from an unpacked release folder, copies
// that folder into a marked folder of its own, <data home>/brevora-tasks/app, which the updater
// then swaps as a whole; it adds a desktop entry and the icons to the user's applications/ and
// icons/ folders, pointing at the installed executable, and repoints an existing launch-at-login
// entry there. Everything it wrote outside the app folder (files, and folders it had to create)
// is listed in <data home>/brevora-tasks/installed-files, so `--uninstall` removes exactly that,
// the app folder and a launch-at-login entry naming the installed executable, and nothing else.
// Plain file-system work on the calling thread; no GTK.

#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.h"

namespace brevora::install {

namespace fs = std::filesystem;

// The user's folders: $XDG_DATA_HOME and $XDG_CONFIG_HOME with their defaults.
struct UserDirs {
  fs::path data_home;
  fs::path config_home;
  static UserDirs from_environment();
};

struct Layout {
  fs::path base;           // <data home>/brevora-tasks
  fs::path app;            // base/app: the marked folder the updater swaps
  fs::path record;         // base/installed-files
  fs::path executable;     // app/bin/brevora-tasks
  fs::path desktop_entry;  // <data home>/applications/com.brevora.tasks.desktop
  fs::path autostart;      // <config home>/autostart/com.brevora.tasks.desktop
  static Layout for_user(const UserDirs& dirs);
};

// The release folder's desktop entry with Exec and TryExec naming `executable`; every other
// line as it was.
std::string installed_desktop_entry(std::string_view source, const fs::path& executable);

// The record's lines: "file <path>" for a file written, "dir <path>" for a folder created.
struct Record {
  std::vector<fs::path> files;
  std::vector<fs::path> dirs;
  std::string text() const;
  static Record parse(std::string_view text);
};

// Copies the release folder `source` (holding bin/brevora-tasks and the install-root marker)
// for this user; a previous install is replaced. Answers what to tell the user.
Result<std::string> install_for_user(const fs::path& source, const UserDirs& dirs);

// Removes what install_for_user wrote. Answers what to tell the user; nothing installed is not
// an error.
Result<std::string> uninstall_for_user(const UserDirs& dirs);

}  // namespace brevora::install
