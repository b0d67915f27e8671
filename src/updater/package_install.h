#pragma once
// Installing an update package (a gzip tar of the install folder) in place of the running copy:
// extract into a staging folder beside the install folder, then swap the two atomically.
// Plain file-system work; any thread. Every failure leaves the install folder as it was.

#include <filesystem>
#include <string>

#include "lib/result.h"

namespace brevora::updater {

namespace fs = std::filesystem;

inline constexpr std::string_view kExecutableName = "brevora-tasks";
inline constexpr std::string_view kAdminText = "app installation needs admin privileges";

// The marker the installer writes: it lists, one relative path a line, every file of the
// folder (itself included).
inline constexpr std::string_view kInstallMarker = "share/brevora-tasks/install-root";

// The marker the Debian package ships, at this path under its prefix (/usr): the system's
// package manager owns the files, so this copy never replaces itself. Only the package build
// writes it; nothing at run time guesses.
inline constexpr std::string_view kPackageMarker = "share/brevora-tasks/package-managed";

// Whether the copy whose executable is `<prefix>/bin/brevora-tasks` came from the package.
bool is_package_managed(const fs::path& executable);

// A folder the updater may replace as a whole: it carries the marker, and every file in it is
// one the marker lists. A copy installed into a shared prefix (~/.local, /usr/local) fails this,
// so its neighbours are never swapped out with it.
Result<void> check_install_root(const fs::path& root);

// The install folder of a copy whose executable is `<folder>/bin/brevora-tasks`, once it passes
// check_install_root.
Result<fs::path> install_root_for(const fs::path& executable);

// Succeeds when this user can replace `root` (write both it and the folder holding it).
Result<void> check_writable(const fs::path& root);

// Removes staging folders that an interrupted update (the app killed mid-download) left beside
// the install folder. Best effort.
void remove_leftover_staging(const fs::path& root);

// A private folder beside the install folder holding the download and the extracted tree.
// Removed with everything in it when destroyed.
class Staging {
 public:
  // Clears leftovers first (remove_leftover_staging).
  static Result<Staging> create(const fs::path& root);
  Staging(Staging&& other) noexcept;
  Staging& operator=(Staging&&) = delete;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging();

  const fs::path& dir() const { return dir_; }
  fs::path package_file() const { return dir_ / "package.tar.gz"; }
  fs::path tree() const { return dir_ / "tree"; }

 private:
  explicit Staging(fs::path dir) : dir_(std::move(dir)) {}
  fs::path dir_;
};

// Extracts a gzip tar into the empty folder `dest`, refusing absolute paths, `..`, links that
// point outside the folder and special files.
Result<void> extract_package(const fs::path& archive, const fs::path& dest);

// The new install folder inside an extracted tree: the tree itself, or its only top-level
// folder. It must hold bin/brevora-tasks as an executable file and pass check_install_root, so
// the next update can replace it too.
Result<fs::path> locate_install_tree(const fs::path& tree);

// Exchanges the two folders atomically; afterwards `root` holds the new tree and `new_tree`'s
// path the old one. Undone when the swapped-in tree turns out unusable.
Result<void> swap_folders(const fs::path& new_tree, const fs::path& root);

// Extract, check, swap. Returns the new executable's path.
Result<fs::path> install_package(const fs::path& archive, const Staging& staging,
                                 const fs::path& root);

}  // namespace brevora::updater
