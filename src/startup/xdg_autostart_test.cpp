/*
 * Tests the entry's text functions on fixed inputs and the service on real files in a temporary
 * folder. exec_argv decodes an entry with GLib instead of the code under test, so a mistake in the
 * escaping cannot cancel itself out. The service tests go through get_startup_state and
 * set_startup_enabled, with user_disabled passed in as the check.
 */
#include "startup/xdg_autostart.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "startup/testing/temp_dir.h"

namespace brevora::startup {
namespace {

using testing::read_text;
using testing::TempDir;

// What a desktop's launcher runs for an entry: the key file's string, field codes, then quoting.
std::vector<std::string> exec_argv(const std::string& entry) {
  GKeyFile* file = g_key_file_new();
  // Stays empty when the text does not parse or has no Exec value, so a comparison with the
  // expected arguments fails instead of crashing.
  std::vector<std::string> out;
  if (g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr) !=
      FALSE) {
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    std::string text = exec != nullptr ? exec : "";
    g_free(exec);
    // Drops one sign of each pair and resumes after the one kept, so %%%% becomes %% and not a
    // single sign.
    for (std::size_t at = text.find("%%"); at != std::string::npos; at = text.find("%%", at + 1)) {
      text.erase(at, 1);
    }
    gchar** argv = nullptr;
    // Splits by shell quoting rules but expands nothing, so $HOME and `id` must come back as
    // literal text.
    if (g_shell_parse_argv(text.c_str(), nullptr, &argv, nullptr) != FALSE) {
      for (gchar** a = argv; *a != nullptr; ++a) {
        out.emplace_back(*a);
      }
      g_strfreev(argv);
    }
  }
  g_key_file_free(file);
  return out;
}

TEST(XdgAutostart, ExecRunsExactlyTheExecutableWithMinimized) {
  // Each path strains some layer of the escaping. The one backslash in /tmp/back\slash is enough
  // to force quotes; quoting makes it two and the key file's escaping four, and exec_argv has to
  // get back to one.
  const char* paths[] = {
      "/opt/brevora/brevora-tasks",
      "/home/ann/My Apps/brevora-tasks",
      "/tmp/a\"quote\"/b",
      "/tmp/$HOME/`id`/x",
      "/tmp/back\\slash",
      "/tmp/100%/%f %u",
      "/tmp/semi;colon & amp|pipe > out",
      "/tmp/new\nline\ttab",
      "/tmp/it's (here) #1 *?~",
  };
  for (const char* path : paths) {
    const std::string entry = autostart_entry(path);
    EXPECT_EQ(exec_argv(entry), (std::vector<std::string>{path, "--minimized"})) << entry;
  }
  // A plain path must stay unquoted, which the round trip above would not notice.
  EXPECT_NE(autostart_entry("/opt/brevora/brevora-tasks")
                .find("\nExec=/opt/brevora/brevora-tasks --minimized\n"),
            std::string::npos);
}

TEST(XdgAutostart, LockedReading) {
  struct Case {
    const char* text;
    bool locked;
  };
  // The rows cover trimming around the equals sign and before a line break, case-sensitive keys
  // and values, the last duplicate winning, and keys that sit outside the [Desktop Entry] group or
  // behind a comment sign.
  const Case cases[] = {
      {"[Desktop Entry]\nHidden=true\n", true},
      {"[Desktop Entry]\nHidden = true\n", true},
      {"[Desktop Entry]\r\nX-GNOME-Autostart-enabled=false\r\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=0\n", true},
      {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", false},
      {"[Desktop Entry]\nhidden=true\n", false},
      {"[Desktop Entry]\nHidden=True\n", false},
      {"[Desktop Entry]\nHidden=true\nHidden=false\n", false},
      {"[Desktop Action quit]\nHidden=true\n", false},
      {"Hidden=true\n", false},
      {"[Desktop Entry]\n# Hidden=true\n", false},
      {"[Desktop Entry]\nName=x\n[Other]\nHidden=true\n", false},
      {"", false},
      {"\x01\xff\xfe[[[\n=\n==true", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(autostart_entry_locked(c.text), c.locked) << c.text;
  }
}

// Members are initialized from top to bottom: entry and exe need home, and service needs entry.
// Only the executable is created here; the entry's folder does not exist until a test writes to
// it.
class XdgAutostartServiceTest : public ::testing::Test {
 protected:
  TempDir home;
  std::filesystem::path entry = home.path() / "config" / "autostart" / "com.brevora.tasks.desktop";
  std::filesystem::path exe = home.write("install dir/brevora-tasks", "#!/bin/sh\n");
  XdgAutostartService service{entry, [this] { return Result<std::string>(exe.string()); }};
  DisabledCheck check = [this] { return service.user_disabled(); };
};

TEST_F(XdgAutostartServiceTest, EnableWriteAndDisableDelete) {
  EXPECT_EQ(get_startup_state(service, check), (StartupState{false, false, "login-item"}));

  auto on = set_startup_enabled(service, check, true);
  ASSERT_TRUE(on) << on.error();
  EXPECT_EQ(*on, (StartupState{true, false, "login-item"}));
  EXPECT_EQ(exec_argv(read_text(entry)), (std::vector<std::string>{exe.string(), "--minimized"}));

  EXPECT_EQ(set_startup_enabled(service, check, false), (StartupState{false, false, "login-item"}));
  EXPECT_FALSE(std::filesystem::exists(entry));
  // Disabling once more, with no file left to delete, must still succeed.
  EXPECT_EQ(set_startup_enabled(service, check, false), (StartupState{false, false, "login-item"}));
}

TEST_F(XdgAutostartServiceTest, SwitchedOffInTheDesktopSettingsReadsLockedAndStaysOff) {
  home.write("config/autostart/com.brevora.tasks.desktop",
             "[Desktop Entry]\nType=Application\nExec=/old/path --minimized\nHidden=true\n");
  // The entry exists, yet the expected state is not enabled but locked: the switch-off outweighs
  // the file's presence.
  EXPECT_EQ(get_startup_state(service, check), (StartupState{false, true, "login-item"}));

  // Switching on rewrites the entry with today's path but keeps the user's switch-off.
  EXPECT_EQ(set_startup_enabled(service, check, true), (StartupState{false, true, "login-item"}));
  const std::string text = read_text(entry);
  EXPECT_EQ(exec_argv(text), (std::vector<std::string>{exe.string(), "--minimized"}));
  EXPECT_TRUE(autostart_entry_locked(text));
}

TEST_F(XdgAutostartServiceTest, EnablingWithABadExecutableChangesNothing) {
  // One relative name and one absolute path that leads nowhere; both must be refused before an
  // entry is written.
  for (const char* bad : {"brevora-tasks", "/nonexistent/brevora-tasks"}) {
    XdgAutostartService broken{entry, [bad] { return Result<std::string>(bad); }};
    auto on = set_startup_enabled(broken, check, true);
    ASSERT_FALSE(on);
    EXPECT_EQ(on.error().rfind("Could not change the login item: the executable", 0), 0u)
        << on.error();
    EXPECT_NE(on.error().find(bad), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(entry));
  }
}

TEST_F(XdgAutostartServiceTest, UnreadableEntryIsNotLocked) {
  std::filesystem::create_directories(entry);  // a folder where the file should be
  // No and Unknown are both accepted, because whether a folder can be opened as an input stream
  // depends on the platform.
  EXPECT_NE(service.user_disabled(), UserDisabled::Yes);
  auto state = get_startup_state(service, check);
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->locked);
}

}  // namespace
}  // namespace brevora::startup
