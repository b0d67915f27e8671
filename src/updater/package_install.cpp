/*
 * Replaces an installed folder with the content of a downloaded gzip tar package. install_package
 * unpacks into a staging folder, finds the install tree in it and swaps that tree with the old
 * folder, so the old install stays untouched until the new one is complete. Staging lies beside
 * the install folder, because a rename cannot cross file systems, and is deleted with its object.
 * check_install_root guards both ends: the folder to be replaced and the tree out of the package
 * must hold no file that their marker does not list.
 */
#include "updater/package_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "brevora/build_config.h"

namespace brevora::updater {
namespace {

struct ReadArchiveFree {
  void operator()(archive* a) const noexcept { archive_read_free(a); }
};
struct WriteArchiveFree {
  void operator()(archive* a) const noexcept { archive_write_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ReadArchiveFree>;
using WriteArchive = std::unique_ptr<archive, WriteArchiveFree>;

// For /opt/app this gives ".app.update-". The folder's own name is part of it, so that clearing
// leftovers does not touch the staging of a neighbouring install.
std::string staging_prefix(const fs::path& root) {
  return "." + root.filename().string() + ".update-";
}

std::string errno_text(int err) { return std::generic_category().message(err); }

bool is_permission_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

std::string archive_text(archive* a) {
  const char* msg = archive_error_string(a);
  return msg != nullptr ? msg : "unknown archive error";
}

// The entry's path split into components, "." dropped; fails on absolute paths and "..".
Result<std::vector<std::string>> safe_components(std::string_view path, std::string_view what) {
  if (path.starts_with('/')) {
    return fail("the update package holds an absolute path: " + std::string(path));
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  // "./bin//tool/" becomes bin, tool, and "./" becomes an empty list. Running up to and including
  // size() lets a trailing slash end in one last empty part, which is dropped.
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto part =
        path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (part == "..") {
      return fail("the update package holds a " + std::string(what) +
                  " that climbs out of the folder with '..': " + std::string(path));
    }
    if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  return parts;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) {
      out += '/';
    }
    out += p;
  }
  return out;
}

// A symbolic link's target, resolved lexically from the link's own folder, must stay inside.
Result<void> check_symlink(const std::vector<std::string>& link_parts, std::string_view name,
                           std::string_view target) {
  const auto outside = [&] {
    return fail("the update package holds a link pointing outside the folder: " +
                std::string(name) + " -> " + std::string(target));
  };
  if (target.empty() || target.starts_with('/')) {
    return outside();
  }
  // Starts in the link's folder, hence without the link's own name. For lib/a/link the list is
  // lib, a: "../../x" empties it and ends at x, while one more ".." finds nothing left to remove
  // and is refused.
  std::vector<std::string> at(link_parts.begin(), link_parts.end() - 1);
  std::size_t start = 0;
  while (start <= target.size()) {
    const auto slash = target.find('/', start);
    const auto part =
        target.substr(start, slash == std::string_view::npos ? target.npos : slash - start);
    if (part == "..") {
      if (at.empty()) {
        return outside();
      }
      at.pop_back();
    } else if (!part.empty() && part != ".") {
      at.emplace_back(part);
    }
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  return {};
}

Result<void> copy_data(archive* in, archive* out) {
  const void* buf = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int r = archive_read_data_block(in, &buf, &size, &offset);
    if (r == ARCHIVE_EOF) {
      return {};
    }
    // libarchive's codes get more negative with severity, so this lets warnings pass and stops at
    // failed and fatal results. The same test is used for the other archive calls in this file.
    if (r < ARCHIVE_WARN) {
      return fail("the update package is damaged: " + archive_text(in));
    }
    // The block's offset is passed on, so gaps in a sparse file end up in the right place.
    if (archive_write_data_block(out, buf, size, offset) < ARCHIVE_WARN) {
      return fail("could not write the update: " + archive_text(out));
    }
  }
}

}  // namespace

Result<void> check_install_root(const fs::path& root) {
  const fs::path marker = root / kInstallMarker;
  std::error_code ec;
  // symlink_status does not follow links, so a marker that is itself a link is not accepted.
  if (!fs::is_regular_file(fs::symlink_status(marker, ec))) {
    return fail(root.string() + " is not a folder of its own for " + config::kProductName +
                " (it has no " + std::string(kInstallMarker) +
                "), so it is not replaced; install the package into a folder of its own");
  }
  std::ifstream in(marker);
  std::set<std::string> listed;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) {
      listed.insert(line);
    }
  }
  // Replacing the folder would take foreign files with it, so the first unlisted one stops the
  // update. Paths are compared relative to the root, lib/a.so for example. The walk also meets the
  // marker, which therefore has to list itself.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Plain folders need no entry in the list. A link to a folder does, and the walk does not
    // enter it.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      continue;
    }
    const std::string rel = it->path().lexically_relative(root).generic_string();
    if (!listed.contains(rel)) {
      return fail(root.string() + " holds " + rel + ", which is not part of " +
                  config::kProductName +
                  ", so the folder is not replaced; install the package into a folder of its own");
    }
  }
  if (ec) {
    return fail("could not check the install folder " + root.string() + ": " + ec.message());
  }
  return {};
}

Result<fs::path> install_root_for(const fs::path& executable) {
  const fs::path bin = executable.parent_path();
  // Expects the layout root/bin/program. A relative "bin/program" leaves an empty root and is
  // refused as well.
  if (executable.filename() != kExecutableName || bin.filename() != "bin" ||
      bin.parent_path().empty()) {
    return fail(std::string("this copy of ") + config::kProductName + " (" + executable.string() +
                ") was not installed from a package, so it cannot replace itself");
  }
  const fs::path root = bin.parent_path();
  if (auto ok = check_install_root(root); !ok) {
    return fail(ok.error());
  }
  return root;
}

bool is_package_managed(const fs::path& executable) {
  const fs::path bin = executable.parent_path();
  if (executable.filename() != kExecutableName || bin.filename() != "bin") {
    return false;
  }
  std::error_code ec;
  // Only the marker's presence counts, not its content; an error while looking reads as not
  // managed.
  return fs::is_regular_file(fs::symlink_status(bin.parent_path() / kPackageMarker, ec));
}

Result<void> check_writable(const fs::path& root) {
  // The parent must be writable because the swap changes its entries. The root itself must be too,
  // since moving a folder to another parent rewrites its ".." entry.
  for (const fs::path& dir : {root.parent_path(), root}) {
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
      // Saved at once, as building the message may change errno.
      const int err = errno;
      if (is_permission_error(err)) {
        return fail(std::string(kAdminText) + ": " + dir.string() + " is not writable (" +
                    errno_text(err) + ")");
      }
      return fail("could not check the install folder " + dir.string() + ": " + errno_text(err));
    }
  }
  return {};
}

void remove_leftover_staging(const fs::path& root) {
  const std::string prefix = staging_prefix(root);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root.parent_path(), ec)) {
    if (entry.path().filename().string().starts_with(prefix)) {
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);  // a leftover only wastes space
    }
  }
}

Result<Staging> Staging::create(const fs::path& root) {
  const fs::path parent = root.parent_path();
  const std::string prefix = staging_prefix(root);
  // Has to come before mkdtemp: the new folder carries the same prefix and would be removed with
  // the leftovers.
  remove_leftover_staging(root);
  // mkdtemp replaces the six X in place, so the string holds the real name afterwards.
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int err = errno;
    if (is_permission_error(err)) {
      return fail(std::string(kAdminText) + ": cannot create a folder in " + parent.string() +
                  " (" + errno_text(err) + ")");
    }
    return fail("could not prepare the update in " + parent.string() + ": " + errno_text(err));
  }
  return Staging(fs::path(pattern));
}

// A moved-from path may keep its value, so it is cleared; otherwise the source's destructor would
// delete the folder the new owner still uses.
Staging::Staging(Staging&& other) noexcept : dir_(std::move(other.dir_)) { other.dir_.clear(); }

Staging::~Staging() {
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

Result<void> extract_package(const fs::path& archive_path, const fs::path& dest_in) {
  std::error_code ec;
  // The secure-symlinks option below objects to links anywhere in a path it writes to, so links in
  // the destination's own path are resolved first.
  const fs::path dest = fs::canonical(dest_in, ec);
  if (ec) {
    return fail("could not prepare the update folder: " + ec.message());
  }
  ReadArchive in(archive_read_new());
  WriteArchive out(archive_write_disk_new());
  if (!in || !out) {
    return fail("could not read the update package: out of memory");
  }
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return fail("the update package is not a gzip tar archive: " + archive_text(in.get()));
  }
  bool first = true;
  archive_entry* entry = nullptr;
  while (true) {
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) {
      break;
    }
    if (r < ARCHIVE_WARN) {
      return fail(std::string(first ? "the update package is not a gzip tar archive: "
                                    : "the update package is damaged: ") +
                  archive_text(in.get()));
    }
    // libarchive also reads an uncompressed tar, as data that matches no filter is passed through,
    // so gzip has to be asked for explicitly.
    if (first && archive_filter_code(in.get(), 0) != ARCHIVE_FILTER_GZIP) {
      return fail("the update package is not a gzip tar archive: it is not gzip-compressed");
    }
    first = false;
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name != nullptr ? raw_name : "";
    auto parts = safe_components(name, "path");
    if (!parts) {
      return fail(parts.error());
    }
    if (parts->empty()) {
      continue;  // the archive's own top folder "./"
    }
    const auto type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    if (hardlink != nullptr) {
      auto target = safe_components(hardlink, "link");
      if (!target || target->empty()) {
        return fail(target ? "the update package holds an empty link: " + name : target.error());
      }
      // A hard link's target is named from the top of the archive. Without the destination in
      // front it would be looked up in the current folder of the process.
      archive_entry_set_hardlink(entry, (dest / join(*target)).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (auto ok = check_symlink(*parts, name, target != nullptr ? target : ""); !ok) {
        return ok;
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return fail("the update package holds a special file: " + name);
    }
    // Never set-user-id, set-group-id or sticky, whatever the archive says.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    // Full paths take the place of a chdir, which would affect the whole process.
    archive_entry_set_pathname(entry, (dest / join(*parts)).c_str());
    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) {
      return fail("could not write the update: " + archive_text(out.get()));
    }
    // A hard link shares the content of a file already written, so it has no data of its own to
    // copy.
    if (archive_entry_size(entry) > 0 && hardlink == nullptr) {
      if (auto ok = copy_data(in.get(), out.get()); !ok) {
        return ok;
      }
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) {
      return fail("could not write the update: " + archive_text(out.get()));
    }
  }
  if (first) {
    if (archive_filter_code(in.get(), 0) != ARCHIVE_FILTER_GZIP) {
      return fail("the update package is not a gzip tar archive: it is not gzip-compressed");
    }
    return fail("the update package is empty");
  }
  // Closing applies the permissions and times of folders that were put off until their content was
  // written, so it can still fail, and even a warning counts.
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return fail("could not write the update: " + archive_text(out.get()));
  }
  return {};
}

Result<fs::path> locate_install_tree(const fs::path& tree) {
  std::error_code ec;
  fs::path candidate = tree;
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(tree, ec)) {
    entries.push_back(e.path());
  }
  // A package may wrap everything in one top folder, as in app-1.0/bin; the search then goes one
  // level down. The test for bin is needed because a tree that holds nothing but bin would
  // otherwise be entered too.
  if (entries.size() == 1 && fs::is_directory(fs::symlink_status(entries[0], ec)) &&
      !fs::exists(tree / "bin", ec)) {
    candidate = entries[0];
  }
  const fs::path exe = candidate / "bin" / kExecutableName;
  const auto status = fs::symlink_status(exe, ec);
  if (ec || !fs::is_regular_file(status) ||
      (status.permissions() & fs::perms::owner_exec) == fs::perms::none) {
    return fail("the update package does not contain bin/" + std::string(kExecutableName) +
                " as an executable file");
  }
  // A packaged file missing from the marker's list would, once installed, make this same check
  // refuse the next update.
  if (auto ok = check_install_root(candidate); !ok) {
    return fail("the update package is not a whole install folder: " + ok.error());
  }
  return candidate;
}

Result<void> swap_folders(const fs::path& new_tree, const fs::path& root) {
  struct stat old_mode {};
  if (::stat(root.c_str(), &old_mode) == 0) {
    // The new folder was made private by mkdtemp; give it the old folder's access rights.
    ::chmod(new_tree.c_str(), old_mode.st_mode & 0777);
  }
  // Exchanges the two names in one step, so there is no moment without an install folder.
  // Afterwards the old install lies at new_tree.
  if (::renameat2(AT_FDCWD, new_tree.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) == 0) {
    // Looks at the new install again in its final place. A result other than root means the
    // program sits one level too deep, which counts as unusable like a failed check; the same
    // exchange then swaps the folders back.
    if (auto ok = locate_install_tree(root); !ok || *ok != root) {
      ::renameat2(AT_FDCWD, new_tree.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE);
      return fail("the installed update was unusable and has been rolled back");
    }
    return {};
  }
  int err = errno;
  // EINVAL means the file system does not support the exchange, ENOSYS that the kernel lacks the
  // call. Other errors would hit plain renames as well.
  if (err != EINVAL && err != ENOSYS) {
    if (is_permission_error(err)) {
      return fail(std::string(kAdminText) + ": cannot replace " + root.string() + " (" +
                  errno_text(err) + ")");
    }
    return fail("could not replace " + root.string() + ": " + errno_text(err));
  }
  // No atomic exchange on this file system: move the old folder aside, then the new one in.
  const fs::path aside = new_tree.string() + ".previous";
  // The old folder has to go first, since a rename onto a folder that is not empty fails.
  if (::rename(root.c_str(), aside.c_str()) != 0) {
    err = errno;
    return fail((is_permission_error(err) ? std::string(kAdminText) + ": cannot replace "
                                          : std::string("could not replace ")) +
                root.string() + " (" + errno_text(err) + ")");
  }
  // If this fails, the old folder goes back to its place. If it succeeds, the old one moves to
  // new_tree, which leaves the same layout as the exchange.
  if (::rename(new_tree.c_str(), root.c_str()) != 0) {
    err = errno;
    ::rename(aside.c_str(), root.c_str());
    return fail("could not replace " + root.string() + ": " + errno_text(err));
  }
  ::rename(aside.c_str(), new_tree.c_str());
  return {};
}

Result<fs::path> install_package(const fs::path& archive_path, const Staging& staging,
                                 const fs::path& root) {
  std::error_code ec;
  fs::create_directory(staging.tree(), ec);
  if (ec) {
    return fail("could not prepare the update: " + ec.message());
  }
  if (auto ok = extract_package(archive_path, staging.tree()); !ok) {
    return fail(ok.error());
  }
  auto tree = locate_install_tree(staging.tree());
  if (!tree) {
    return fail(tree.error());
  }
  if (auto ok = swap_folders(*tree, root); !ok) {
    return fail(ok.error());
  }
  // Built from root, since after the swap the path in tree leads to the old install.
  return root / "bin" / kExecutableName;
}

}  // namespace brevora::updater
