#pragma once
// Helpers for the updater's tests: building tar archives, signing with the minisign tool,
// snapshotting folders.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace brevora::updater::testing {

namespace fs = std::filesystem;

struct TarEntry {
  enum class Kind { File, Dir, Symlink, Hardlink, Fifo };
  Kind kind = Kind::File;
  std::string path;
  std::string content;  // file data, or the link target
  unsigned mode = 0644;
};

TarEntry file(std::string path, std::string content, unsigned mode = 0644);
TarEntry dir(std::string path);
TarEntry symlink(std::string path, std::string target);
TarEntry hardlink(std::string path, std::string target);

// Writes a tar archive, gzip-compressed unless `gzip` is false.
void write_tar(const fs::path& out, const std::vector<TarEntry>& entries, bool gzip = true);

// A package whose install folder holds bin/brevora-tasks printing `version`, the `extra`
// entries, and the install-root marker listing them all.
std::vector<TarEntry> package_entries(const std::string& version, const std::string& top = "",
                                      std::vector<TarEntry> extra = {});

// The install-root marker's text for these entries (paths below `prefix`).
std::string install_marker(const std::vector<TarEntry>& entries, const std::string& prefix = "");

// Every path under `root` with its type, mode and content (link target for links).
std::map<std::string, std::string> snapshot(const fs::path& root);

// Signs `file` with the minisign tool; answers the .minisig file's text.
std::string minisign_sign(const fs::path& file, const fs::path& secret_key, bool legacy = false,
                          const std::string& trusted_comment = "test package");

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& content, unsigned mode = 0644);
std::string base64(const std::string& data);

// A fresh folder under the temporary directory, removed when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline const fs::path kTestData = UPDATER_TESTDATA;

}  // namespace brevora::updater::testing
