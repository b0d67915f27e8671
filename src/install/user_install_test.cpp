/*
 * Runs install and uninstall against a temporary home and compares whole-tree snapshots, so that
 * stray files, changed modes and changed content all show up. The fixture builds a small marked
 * release folder and an empty home; the tests install from that folder, disturb something, and
 * check what is left. The two tests at the end cover the desktop entry rewriting and the record's
 * text format on strings and paths alone, with no files on disk.
 */
#include "install/user_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "startup/testing/temp_dir.h"
#include "updater/package_install.h"

namespace brevora::install {
namespace {

using startup::testing::read_text;
using startup::testing::TempDir;

// Every path under `root` with its kind, mode and content.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Keys are relative to the root, so trees in different places compare equal when their
    // contents match, as the installed copy and its source should.
    const auto rel = e.path().lexically_relative(root).string();
    // lstat describes a symbolic link itself and not what it points to.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    // The mask drops the file type and keeps the permission bits. The number is printed in
    // decimal, so 0755 appears as 493.
    const std::string mode = std::to_string(st.st_mode & 07777);
    out[rel] = e.is_directory() ? "dir " + mode : "file " + mode + " " + read_text(e.path());
  }
  return out;
}

class UserInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    home = tmp.path() / "home";
    dirs = UserDirs{home / ".local/share", home / ".config"};
    // Only the bare home is made; .local/share and .config stay missing, so that an install has to
    // create and record the folders it needs.
    fs::create_directories(home);
    source = make_release("0.3.5");
  }

  // An unpacked release folder as the release script packs it.
  fs::path make_release(const std::string& version) {
    fs::path root = tmp.path() / ("brevora-tasks-" + version);
    const std::map<std::string, std::string> files = {
        {"bin/brevora-tasks", "#!/bin/sh\necho " + version + "\n"},
        {"share/applications/com.brevora.tasks.desktop",
         "[Desktop Entry]\nType=Application\nName=Brevora Tasks\nExec=brevora-tasks\n"
         "TryExec=brevora-tasks\nIcon=com.brevora.tasks\n"},
        {"share/icons/hicolor/scalable/apps/com.brevora.tasks.svg", "<svg/>\n"},
        {"share/icons/hicolor/48x48/apps/com.brevora.tasks.png", "png48"},
        {"share/metainfo/com.brevora.tasks.metainfo.xml", "<component/>\n"},
    };
    // Built from the same map as the files, so the list cannot drift from what is on disk.
    std::string marker;
    for (const auto& [rel, content] : files) {
      write(root / rel, content);
      marker += rel + "\n";
    }
    // Files written through a stream are not executable, so this gives the copy a distinct mode to
    // preserve, which the snapshots compare.
    fs::permissions(root / "bin/brevora-tasks", fs::perms(0755));
    // The marker's last line names the marker itself, which is what makes copy_release() carry it
    // into the installed folder.
    write(root / updater::kInstallMarker, marker + std::string(updater::kInstallMarker) + "\n");
    return root;
  }
  // The stream is a temporary and closes at the end of its statement, so the content is on disk
  // when this returns.
  static void write(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

  TempDir tmp;
  fs::path home;
  UserDirs dirs;
  fs::path source;
};

TEST_F(UserInstall, InstallsAMarkedCopyWithMenuEntryAndIconsAndUninstallRestoresHome) {
  // Things of the user's own that must survive: another app's entry, an empty icons folder.
  write(home / ".local/share/applications/other.desktop", "[Desktop Entry]\n");
  fs::create_directories(home / ".local/share/icons");
  // Taken after the user's own files are in place, so the comparison at the end proves that they
  // survived as well as that the install is gone.
  const auto before = snapshot(home);

  auto said = install_for_user(source, dirs);
  ASSERT_TRUE(said) << said.error();
  const Layout l = Layout::for_user(dirs);
  EXPECT_EQ(l.app, home / ".local/share/brevora-tasks/app");
  EXPECT_NE(said->find(l.app.string()), std::string::npos) << *said;
  // Equal snapshots mean that no file was added or lost and that the modes came along.
  EXPECT_EQ(snapshot(l.app), snapshot(source));
  // The updater accepts the installed folder as one it may swap.
  auto root = updater::install_root_for(l.executable);
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(*root, l.app);

  EXPECT_EQ(read_text(l.desktop_entry),
            "[Desktop Entry]\nType=Application\nName=Brevora Tasks\nExec=" + l.executable.string() +
                "\nTryExec=" + l.executable.string() + "\nIcon=com.brevora.tasks\n");
  EXPECT_EQ(read_text(home / ".local/share/icons/hicolor/48x48/apps/com.brevora.tasks.png"),
            "png48");
  EXPECT_TRUE(fs::exists(home / ".local/share/icons/hicolor/scalable/apps/com.brevora.tasks.svg"));

  auto removed = uninstall_for_user(dirs);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(snapshot(home), before);
}

// Here every folder under home comes from the install, so home ends up empty only if each one was
// recorded and removed innermost first.
TEST_F(UserInstall, FromAnEmptyHomeUninstallLeavesItEmpty) {
  ASSERT_TRUE(install_for_user(source, dirs));
  // What an interrupted update or reinstall leaves beside the app folder goes too.
  const Layout l = Layout::for_user(dirs);
  // Two kinds of leftover: the update folder is for the updater's own cleanup, the install folder
  // for remove_leftover_scratch(). Either one left behind would keep the base folder from being
  // removed.
  write(l.base / ".app.update-x1y2z3/tree/bin/brevora-tasks", "half");
  write(l.base / ".app.install-a1b2c3/tree/bin/brevora-tasks", "half");
  EXPECT_TRUE(fs::exists(home / ".local/share/brevora-tasks/installed-files"));
  ASSERT_TRUE(uninstall_for_user(dirs));
  EXPECT_TRUE(fs::is_empty(home)) << testing::PrintToString(snapshot(home));
  // The second call finds neither app folder nor record, and that counts as success with a
  // message.
  auto again = uninstall_for_user(dirs);
  ASSERT_TRUE(again);
  EXPECT_NE(again->find("not installed"), std::string::npos);
}

TEST_F(UserInstall, ReinstallingReplacesTheCopyAndStillUninstallsCleanly) {
  ASSERT_TRUE(install_for_user(source, dirs));
  // The version is part of the script's text, so the content of the executable tells which release
  // is installed.
  const fs::path newer = make_release("0.3.6");
  auto said = install_for_user(newer, dirs);
  ASSERT_TRUE(said) << said.error();
  const Layout l = Layout::for_user(dirs);
  EXPECT_EQ(read_text(l.executable), "#!/bin/sh\necho 0.3.6\n");
  EXPECT_EQ(snapshot(l.app), snapshot(newer));
  // Anything else beside these two, such as a scratch folder or a .tmp file, would mean that the
  // reinstall did not tidy up.
  for (const auto& e : fs::directory_iterator(l.base)) {
    EXPECT_TRUE(e.path() == l.app || e.path() == l.record) << e.path();
  }
  ASSERT_TRUE(uninstall_for_user(dirs));
  // The folders were created by the first install and already existed for the second, so this
  // passes only if the earlier record was carried over.
  EXPECT_TRUE(fs::is_empty(home)) << testing::PrintToString(snapshot(home));
}

TEST_F(UserInstall, LaunchAtLoginMovesToTheInstalledCopyAndGoesWithIt) {
  const Layout l = Layout::for_user(dirs);
  // Switched on, then off in the desktop's settings, while running from the release folder.
  write(l.autostart, "[Desktop Entry]\nExec=" + (source / "bin/brevora-tasks").string() +
                         " --minimized\nHidden=true\n");
  ASSERT_TRUE(install_for_user(source, dirs));
  const std::string entry = read_text(l.autostart);
  // The path is expected without quotes, so this relies on the temporary folder's name having no
  // characters that need quoting. The argument after it has to survive.
  EXPECT_NE(entry.find("Exec=" + l.executable.string() + " --minimized\n"), std::string::npos)
      << entry;
  // Hidden=true is how the user switched the entry off; repointing it must not switch it on again.
  EXPECT_NE(entry.find("Hidden=true"), std::string::npos) << entry;
  ASSERT_TRUE(uninstall_for_user(dirs));
  EXPECT_FALSE(fs::exists(l.autostart));

  // An entry for another copy is not this install's to remove.
  ASSERT_TRUE(install_for_user(source, dirs));
  // Written after the install, because installing would have repointed an entry that was already
  // there.
  write(l.autostart, "[Desktop Entry]\nExec=/usr/bin/brevora-tasks --minimized\n");
  ASSERT_TRUE(uninstall_for_user(dirs));
  EXPECT_TRUE(fs::exists(l.autostart));
}

TEST_F(UserInstall, RefusalsWriteNothing) {
  // One snapshot serves both refusals, so neither may leave even an empty folder in home.
  const auto before = snapshot(home);
  // A folder without the marker (a build tree, a shared prefix).
  fs::remove(source / updater::kInstallMarker);
  auto unmarked = install_for_user(source, dirs);
  ASSERT_FALSE(unmarked);
  EXPECT_NE(unmarked.error().find("unpacked release folder"), std::string::npos)
      << unmarked.error();
  // The package's copy.
  const fs::path usr = tmp.path() / "usr";
  write(usr / "bin/brevora-tasks", "x");
  // This tree has no install marker either, so getting the package manager message shows that the
  // package check comes first.
  write(usr / updater::kPackageMarker, "deb\n");
  auto managed = install_for_user(usr, dirs);
  ASSERT_FALSE(managed);
  EXPECT_NE(managed.error().find("package manager"), std::string::npos) << managed.error();
  EXPECT_EQ(snapshot(home), before);
}

TEST_F(UserInstall, FilesSomeoneElsePutInTheFolderAreNeitherReplacedNorRemoved) {
  ASSERT_TRUE(install_for_user(source, dirs));
  const Layout l = Layout::for_user(dirs);
  // A file the marker does not list makes the app folder fail the updater's check, which both the
  // reinstall and the uninstall below depend on.
  write(l.app / "notes.txt", "mine");
  auto refused = install_for_user(make_release("0.3.6"), dirs);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("notes.txt"), std::string::npos) << refused.error();
  // The refusal comes before the swap, so the old release must still be there whole.
  EXPECT_EQ(read_text(l.executable), "#!/bin/sh\necho 0.3.5\n");

  auto removed = uninstall_for_user(dirs);
  // Uninstalling still succeeds; it falls back to deleting only the files the marker lists.
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(read_text(l.app / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(l.executable));
  EXPECT_FALSE(fs::exists(l.desktop_entry));
}

TEST(InstalledDesktopEntry, NamesTheInstalledExecutableQuotedAndKeepsTheRest) {
  struct Case {
    std::string entry;
    fs::path exe;
    std::string want;
  };
  // The cases cover a plain path; a path with a space, quoted in Exec but not in TryExec, with the
  // missing final newline added; a percent sign, doubled because it starts a field code in Exec;
  // and "Exec=" in the middle of a line, which must stay as it is.
  const Case cases[] = {
      {"[Desktop Entry]\nName=B\nExec=brevora-tasks\nTryExec=brevora-tasks\n",
       "/home/a/.local/share/brevora-tasks/app/bin/brevora-tasks",
       "[Desktop Entry]\nName=B\nExec=/home/a/.local/share/brevora-tasks/app/bin/brevora-tasks\n"
       "TryExec=/home/a/.local/share/brevora-tasks/app/bin/brevora-tasks\n"},
      {"Exec=brevora-tasks --minimized %U\nTryExec=x", "/home/a b/bin/brevora-tasks",
       "Exec=\"/home/a b/bin/brevora-tasks\" --minimized %U\nTryExec=/home/a "
       "b/bin/brevora-tasks\n"},
      {"Exec=brevora-tasks\n", "/home/100%/bin/brevora-tasks",
       "Exec=/home/100%%/bin/brevora-tasks\n"},
      {"Name=Exec=brevora-tasks\n", "/x/bin/brevora-tasks", "Name=Exec=brevora-tasks\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installed_desktop_entry(c.entry, c.exe), c.want) << c.entry;
  }
}

TEST(InstallRecord, ReadsBackAndIgnoresWhatItDidNotWrite) {
  Record r;
  r.files = {"/h/.local/share/applications/com.brevora.tasks.desktop"};
  r.dirs = {"/h/.local", "/h/.local/share"};
  // The three added lines have to vanish: two name paths that do not start with a slash, and the
  // last has no known prefix.
  const Record back = Record::parse(r.text() + "file relative/path\ndir ../up\nbogus\n");
  EXPECT_EQ(back.files, r.files);
  EXPECT_EQ(back.dirs, r.dirs);
}

}  // namespace
}  // namespace brevora::install
