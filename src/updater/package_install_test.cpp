/*
 * Installs good and bad packages over a small install folder in a temporary directory and checks
 * what is on disk afterwards. Entries are written to an archive, a staging folder is made beside
 * the install folder, and install_package extracts, checks and swaps. A refused package must leave
 * the folder equal to the snapshot taken in SetUp, with nothing new beside it. The later tests
 * cover the questions around an update: whether the folder is the application's alone, whether the
 * system's package manager owns it, and whether the user may write there.
 */
#include "updater/package_install.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "updater/testing/test_support.h"

namespace brevora::updater {
namespace {

using namespace testing;  // NOLINT: the test helpers

// The install folder sits one level inside the temporary directory, so a staging folder made
// beside it also lands there, where expect_no_leftovers can find it.
class PackageInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.path() / "brevora-tasks";
    write_file(root / "bin/brevora-tasks", "#!/bin/sh\necho 0.3.5\n", 0755);
    write_file(root / "share/applications/com.brevora.tasks.desktop", "old\n");
    // The listing names the three files written here, the marker included, because one unlisted
    // file would make check_install_root refuse the folder.
    write_file(root / kInstallMarker,
               "bin/brevora-tasks\nshare/applications/com.brevora.tasks.desktop\n" +
                   std::string(kInstallMarker) + "\n");
    before = snapshot(root);
  }

  Result<fs::path> install(const std::vector<TarEntry>& entries, bool gzip = true) {
    const fs::path archive = tmp.path() / "package.tar.gz";
    write_tar(archive, entries, gzip);
    return install_file(archive);
  }
  // The staging folder lives as long as this call: its destructor runs on return, removing the
  // extracted files and, after a successful swap, the old install folder that the swap left at the
  // new tree's path. Callers can therefore check for leftovers straight away.
  Result<fs::path> install_file(const fs::path& archive) {
    auto staging = Staging::create(root);
    EXPECT_TRUE(staging) << staging.error();
    return install_package(archive, *staging, root);
  }
  // Nothing but the install folder and the package are left beside it.
  void expect_no_leftovers() {
    for (const auto& e : fs::directory_iterator(tmp.path())) {
      const auto name = e.path().filename().string();
      EXPECT_TRUE(name == "brevora-tasks" || name == "package.tar.gz") << name;
    }
  }

  TempDir tmp;
  fs::path root;
  std::map<std::string, std::string> before;
};

// The two rounds cover the layouts locate_install_tree accepts: a single top-level folder, and
// files directly at the top. The second round replaces what the first installed, so an updated
// copy is updated again.
TEST_F(PackageInstall, ReplacesTheFolderWithThePackagesTree) {
  for (const std::string top : {"brevora-tasks-0.3.6", ""}) {
    auto exe = install(package_entries("0.3.6", top));
    ASSERT_TRUE(exe) << exe.error();
    EXPECT_EQ(*exe, root / "bin/brevora-tasks");
    EXPECT_EQ(read_file(*exe), "#!/bin/sh\necho 0.3.6\n");
    EXPECT_EQ(read_file(root / "share/current.desktop"), "[Desktop Entry]\nName=Brevora Tasks\n");
    EXPECT_EQ(read_file(root / "share/copy.desktop"), "[Desktop Entry]\nName=Brevora Tasks\n");
    EXPECT_EQ(fs::status(*exe).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    // The folder keeps its access rights, not the private ones of the staging folder.
    EXPECT_EQ(fs::status(root).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    expect_no_leftovers();
  }
}

TEST_F(PackageInstall, SetIdBitsAreDropped) {
  auto entries = package_entries("0.3.6", "", {file("bin/helper", "x", 04755)});
  auto installed = install(entries);
  ASSERT_TRUE(installed) << installed.error();
  // perms::mask covers 07777, while perms::all covers 0777 and would hide the bit under test:
  // 04755 & 0777 is 0755 even if the set-user-id bit had been kept.
  EXPECT_EQ(fs::status(root / "bin/helper").permissions() & fs::perms::mask,
            static_cast<fs::perms>(0755));
}

// One refused package: error_part is a piece of the expected message, so a case fails if the
// package is turned down for a different reason.
struct BadPackage {
  const char* name;
  std::vector<TarEntry> entries;
  const char* error_part;
  bool gzip = true;
};
void PrintTo(const BadPackage& c, std::ostream* os) { *os << c.name; }

std::vector<TarEntry> with(std::vector<TarEntry> base, std::vector<TarEntry> extra) {
  base.insert(base.end(), extra.begin(), extra.end());
  return base;
}

class BadPackages : public PackageInstall, public ::testing::WithParamInterface<BadPackage> {};

TEST_P(BadPackages, AreRefusedAndChangeNothing) {
  const auto& param = GetParam();
  auto result = install(param.entries, param.gzip);
  ASSERT_FALSE(result) << param.name;
  EXPECT_NE(result.error().find(param.error_part), std::string::npos) << result.error();
  EXPECT_EQ(snapshot(root), before);
  expect_no_leftovers();
  EXPECT_FALSE(fs::exists(tmp.path().parent_path() / "escaped"));
  // The absolute_path case names this file. It lies outside the test's own directory, where
  // neither the snapshot nor expect_no_leftovers would notice it.
  EXPECT_FALSE(fs::exists("/tmp/escaped-brevora"));
}

// Relative symlinks resolve from the folder holding them: share/up with ../../escaped goes to the
// top of the tree and then one level above it. Hard link targets are paths within the archive, so
// those cases expect the path errors. In write_through_symlink both targets stay inside the tree,
// since share/here is share itself; what has to fail is writing an entry through that first link.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPackages,
    ::testing::Values(
        BadPackage{"absolute_path",
                   with(package_entries("0.3.6"), {file("/tmp/escaped-brevora", "x")}),
                   "absolute path"},
        BadPackage{"dot_dot", with(package_entries("0.3.6"), {file("bin/../../escaped", "x")}),
                   "'..'"},
        BadPackage{"dot_dot_first", {file("../escaped", "x")}, "'..'"},
        BadPackage{"symlink_absolute",
                   with(package_entries("0.3.6"), {symlink("share/etc", "/etc")}),
                   "link pointing outside"},
        BadPackage{"symlink_climbing",
                   with(package_entries("0.3.6"), {symlink("share/up", "../../escaped")}),
                   "link pointing outside"},
        BadPackage{"write_through_symlink",
                   with(package_entries("0.3.6"),
                        {symlink("share/here", "."), symlink("share/here/up", "..")}),
                   "could not write the update"},
        BadPackage{"hardlink_out",
                   with(package_entries("0.3.6"), {hardlink("share/pw", "../../etc/passwd")}),
                   "'..'"},
        BadPackage{"hardlink_absolute",
                   with(package_entries("0.3.6"), {hardlink("share/pw", "/etc/passwd")}),
                   "absolute path"},
        BadPackage{"fifo",
                   with(package_entries("0.3.6"),
                        {TarEntry{TarEntry::Kind::Fifo, "share/pipe", "", 0644}}),
                   "special file"},
        BadPackage{"plain_tar", package_entries("0.3.6"), "not a gzip tar archive", false},
        BadPackage{"no_executable", {dir("share"), file("share/readme", "x")}, "bin/brevora-tasks"},
        BadPackage{"executable_not_executable",
                   {file("bin/brevora-tasks", "x", 0644)},
                   "bin/brevora-tasks"},
        BadPackage{"executable_is_symlink",
                   {file("bin/real", "x", 0755), symlink("bin/brevora-tasks", "real")},
                   "bin/brevora-tasks"},
        BadPackage{"empty", {}, "empty"},
        BadPackage{"no_install_marker",
                   {dir("bin"), file("bin/brevora-tasks", "x", 0755)},
                   "not a whole install folder"},
        BadPackage{"a_file_the_marker_does_not_list",
                   with(package_entries("0.3.6"), {file("share/unlisted", "x")}),
                   "share/unlisted, which is not part of Brevora Tasks"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(PackageInstall, DamagedArchivesAreRefused) {
  const fs::path good = tmp.path() / "good.tar.gz";
  auto entries = package_entries("0.3.6");
  std::string noise(200000, '\0');
  unsigned seed = 7;
  for (auto& c : noise) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this generator repeat soon (the lowest eight after 256 steps), which gzip
    // could compress, so the byte is taken from bit 16 upwards.
    c = static_cast<char>(seed >> 16);
  }
  entries.push_back(file("share/big", noise));  // incompressible: the cut falls inside it
  write_tar(good, entries);
  const std::string bytes = read_file(good);
  struct Case {
    const char* name;
    std::string bytes;
    const char* error_part;
  };
  // Half of a valid archive still has its gzip header, so it is expected to be called damaged; the
  // other three do not begin as gzip at all.
  for (const auto& c : {Case{"truncated", bytes.substr(0, bytes.size() / 2), "damaged"},
                        Case{"text", "this is not an archive\n", "not a gzip tar archive"},
                        Case{"zip_magic", std::string("PK\x03\x04", 4) + std::string(600, '\0'),
                             "not a gzip tar archive"},
                        Case{"empty_file", "", "not a gzip tar archive"}}) {
    const fs::path archive = tmp.path() / "package.tar.gz";
    write_file(archive, c.bytes);
    auto result = install_file(archive);
    ASSERT_FALSE(result) << c.name;
    EXPECT_NE(result.error().find(c.error_part), std::string::npos)
        << c.name << ": " << result.error();
    EXPECT_EQ(snapshot(root), before) << c.name;
  }
  // gzip of something that is not a tar.
  const fs::path text = tmp.path() / "notes.txt";
  // Valid gzip around plain text: the compression layer reads fine, so the refusal has to come
  // from the tar layer.
  write_file(text, std::string(2000, 'n'));
  ASSERT_EQ(std::system(("gzip -c '" + text.string() + "' > '" +
                         (tmp.path() / "package.tar.gz").string() + "'")
                            .c_str()),
            0);
  // expect_no_leftovers accepts just two names in this directory, so the helper files have to go
  // before it runs.
  fs::remove(text);
  fs::remove(good);
  auto result = install_file(tmp.path() / "package.tar.gz");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("not a gzip tar archive"), std::string::npos) << result.error();
  EXPECT_EQ(snapshot(root), before);
  expect_no_leftovers();
}

TEST_F(PackageInstall, LeftoversOfAnInterruptedUpdateAreCleared) {
  fs::create_directories(tmp.path() / ".brevora-tasks.update-abc123/tree/bin");
  auto staging = Staging::create(root);
  ASSERT_TRUE(staging);
  EXPECT_FALSE(fs::exists(tmp.path() / ".brevora-tasks.update-abc123"));
  EXPECT_TRUE(fs::is_directory(staging->dir()));
  // Staging has to share the install folder's parent: an atomic exchange of two folders works only
  // within one file system.
  EXPECT_EQ(staging->dir().parent_path(), tmp.path());
}

// What the installer leaves, and folders it did not make: only its own is ever replaced.
struct RootCase {
  const char* name;
  std::function<void(const fs::path&)> arrange;
  const char* error_part;  // nullptr: accepted
};
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class InstallRoot : public ::testing::TestWithParam<RootCase> {};

const std::string kOwnFiles = "bin/brevora-tasks\nshare/applications/com.brevora.tasks.desktop\n" +
                              std::string(kInstallMarker) + "\n";

void own_install(const fs::path& root) {
  write_file(root / "bin/brevora-tasks", "#!/bin/sh\n", 0755);
  write_file(root / "share/applications/com.brevora.tasks.desktop", "[Desktop Entry]\n");
  write_file(root / kInstallMarker, kOwnFiles);
}

TEST_P(InstallRoot, OnlyAFolderOfItsOwnIsAccepted) {
  TempDir tmp;
  const fs::path root = tmp.path() / "prefix";
  fs::create_directories(root / "bin");
  GetParam().arrange(root);
  auto found = install_root_for(root / "bin/brevora-tasks");
  if (GetParam().error_part == nullptr) {
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, root);
  } else {
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().find(GetParam().error_part), std::string::npos) << found.error();
  }
}

// The listing is an upper limit: a listed file may be missing, but a file it does not list gets
// the folder refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallRoot,
    ::testing::Values(
        RootCase{"own_folder", own_install, nullptr},
        RootCase{"a_listed_file_missing",
                 [](const fs::path& root) {
                   own_install(root);
                   fs::remove(root / "share/applications/com.brevora.tasks.desktop");
                 },
                 nullptr},
        RootCase{"no_marker",
                 [](const fs::path& root) {
                   own_install(root);
                   fs::remove(root / kInstallMarker);
                 },
                 "has no share/brevora-tasks/install-root"},
        RootCase{"marker_is_a_link",
                 [](const fs::path& root) {
                   own_install(root);
                   // The link will lead to a correct listing, so the refusal is about the marker
                   // being a link. This file is itself unlisted, yet the marker's message is
                   // expected, so the marker has to be examined first.
                   write_file(root / "elsewhere", kOwnFiles);
                   fs::remove(root / kInstallMarker);
                   fs::create_symlink(root / "elsewhere", root / kInstallMarker);
                 },
                 "has no share/brevora-tasks/install-root"},
        // `cmake --install --prefix ~/.local`: the marker is there, and so are other programs'.
        RootCase{"shared_prefix",
                 [](const fs::path& root) {
                   own_install(root);
                   write_file(root / "share/keyrings/login.keyring", "keys");
                 },
                 "share/keyrings/login.keyring, which is not part of Brevora Tasks"},
        RootCase{"another_programs_link",
                 [](const fs::path& root) {
                   own_install(root);
                   // The link resolves to a listed file, bin/brevora-tasks, but its own name in
                   // the folder is what counts.
                   fs::create_symlink("brevora-tasks", root / "bin/other");
                 },
                 "bin/other, which is not part of Brevora Tasks"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The paths lack a bin folder, the right file name, a folder of any kind, or a prefix below the
// file system's root. A failure, an empty path or "/" passes; a usable folder as the answer does
// not.
TEST(InstallRootPath, IsTheFolderAboveBin) {
  for (const char* exe : {"/work/build/dev/brevora-tasks", "/opt/x/bin/other", "brevora-tasks",
                          "/bin/brevora-tasks"}) {
    auto root = install_root_for(exe);
    EXPECT_FALSE(root && !root->empty() && *root != "/") << exe;
  }
}

// Decided by the marker the package build ships under the prefix, nothing else.
TEST(PackageManaged, OnlyTheMarkerBesideBinSaysSo) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path, content ("/" ends a folder)
    const char* executable;
    bool managed;
  };
  const std::string marker(kPackageMarker);
  // In "not in bin", going up two levels from usr/brevora-tasks reaches the folder whose share
  // holds the marker, so the answer is false just because the executable's folder is not called
  // bin. A folder in the marker's place does not count either.
  const Case cases[] = {
      {"package",
       {{"usr/bin/brevora-tasks", "x"}, {"usr/" + marker, "deb"}},
       "usr/bin/brevora-tasks",
       true},
      {"install folder",
       {{"app/bin/brevora-tasks", "x"}, {"app/" + std::string(kInstallMarker), ""}},
       "app/bin/brevora-tasks",
       false},
      {"marker of another prefix",
       {{"opt/bin/brevora-tasks", "x"}, {"usr/" + marker, "deb"}},
       "opt/bin/brevora-tasks",
       false},
      {"marker is a folder",
       {{"usr/bin/brevora-tasks", "x"}, {"usr/" + marker + "/", ""}},
       "usr/bin/brevora-tasks",
       false},
      {"not in bin",
       {{"usr/brevora-tasks", "x"}, {"share/brevora-tasks/package-managed", "deb"}},
       "usr/brevora-tasks",
       false},
      {"another executable",
       {{"usr/bin/other", "x"}, {"usr/" + marker, "deb"}},
       "usr/bin/other",
       false},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    for (const auto& [path, content] : c.files) {
      if (path.ends_with('/')) {
        fs::create_directories(tmp.path() / path);
      } else {
        write_file(tmp.path() / path, content);
      }
    }
    EXPECT_EQ(is_package_managed(tmp.path() / c.executable), c.managed) << c.name;
  }
}

// Runs `body` in a child process as the unprivileged user "nobody"; answers its exit status.
template <class Fn>
int as_nobody(Fn body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group. Status 99 marks a failed switch, and _exit leaves without running the destructors and
    // exit handlers copied from the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(99);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 98 stands for a child ended by a signal, so a crash cannot pass for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(PackageInstall, AFolderTheUserCannotWriteNeedsAdmin) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to switch to an unprivileged user";
  }
  const fs::path archive = tmp.path() / "package.tar.gz";
  write_tar(archive, package_entries("0.3.6"));
  fs::permissions(archive, static_cast<fs::perms>(0644));
  // 1: the install folder and the folder around it belong to root.
  // 2: the install folder is writable by everyone, the folder around it is not.
  for (int round = 1; round <= 2; ++round) {
    if (round == 2) {
      // Replacing the folder changes entries in its parent, so write access to the folder itself
      // is not enough.
      fs::permissions(root, static_cast<fs::perms>(0777));
      before = snapshot(root);
    }
    const int code = as_nobody([&] {
      // A failed expectation in the child would go unseen in the parent, so the outcome travels as
      // an exit status: 1 for check_writable, 2 for Staging::create, 0 when both refuse with the
      // admin text.
      auto ok = check_writable(root);
      if (ok || ok.error().find(kAdminText) == std::string::npos) {
        return 1;
      }
      auto staging = Staging::create(root);
      if (staging || staging.error().find(kAdminText) == std::string::npos) {
        return 2;
      }
      return 0;
    });
    EXPECT_EQ(code, 0) << "round " << round;
    EXPECT_EQ(snapshot(root), before);
    expect_no_leftovers();
  }
}

}  // namespace
}  // namespace brevora::updater
