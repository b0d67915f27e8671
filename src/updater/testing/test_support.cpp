/*
 * Builds the inputs for updater tests and reads back what is on disk. package_entries puts
 * together a list of TarEntry values, with install_marker supplying the text of its last file, and
 * write_tar turns such a list into an archive through libarchive. minisign_sign runs the external
 * minisign tool on a file already written, and snapshot records a folder as a map that a test can
 * compare.
 */
#include "updater/testing/test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brevora::updater::testing {

TarEntry file(std::string path, std::string content, unsigned mode) {
  return {TarEntry::Kind::File, std::move(path), std::move(content), mode};
}
TarEntry dir(std::string path) { return {TarEntry::Kind::Dir, std::move(path), "", 0755}; }
TarEntry symlink(std::string path, std::string target) {
  return {TarEntry::Kind::Symlink, std::move(path), std::move(target), 0777};
}
// The target is a path inside the archive, unlike a symlink's, which is resolved from the folder
// of the link.
TarEntry hardlink(std::string path, std::string target) {
  return {TarEntry::Kind::Hardlink, std::move(path), std::move(target), 0644};
}

void write_tar(const fs::path& out, const std::vector<TarEntry>& entries, bool gzip) {
  archive* a = archive_write_new();
  if (gzip) {
    archive_write_add_filter_gzip(a);
  }
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    archive_entry_set_mtime(entry, 1765792800, 0);
    switch (e.kind) {
      case TarEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The tar header comes before the data and states its length, so the size must be set
        // here.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::Kind::Dir:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TarEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case TarEntry::Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case TarEntry::Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(a, entry);
    // For links content holds the target, which the header already carries, so only files have a
    // body.
    if (e.kind == TarEntry::Kind::File && !e.content.empty()) {
      archive_write_data(a, e.content.data(), e.content.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// Every non-folder entry below `prefix`, and the marker itself, one a line.
std::string install_marker(const std::vector<TarEntry>& entries, const std::string& prefix) {
  // With prefix top/, the entry top/bin/brevora-tasks gives the line bin/brevora-tasks. An empty
  // prefix matches each path and cuts nothing. The marker's own line is added at the end because
  // package_entries calls this before the marker is in the list.
  std::string out;
  for (const auto& e : entries) {
    if (e.kind != TarEntry::Kind::Dir && e.path.starts_with(prefix)) {
      out += e.path.substr(prefix.size()) + "\n";
    }
  }
  return out + "share/brevora-tasks/install-root\n";
}

std::vector<TarEntry> package_entries(const std::string& version, const std::string& top,
                                      std::vector<TarEntry> extra) {
  const std::string p = top.empty() ? "" : top + "/";
  std::vector<TarEntry> entries;
  if (!top.empty()) {
    entries.push_back(dir(top));
  }
  entries.push_back(dir(p + "bin"));
  entries.push_back(file(p + "bin/brevora-tasks", "#!/bin/sh\necho " + version + "\n", 0755));
  entries.push_back(dir(p + "share"));
  entries.push_back(dir(p + "share/applications"));
  entries.push_back(file(p + "share/applications/com.brevora.tasks.desktop",
                         "[Desktop Entry]\nName=Brevora Tasks\n"));
  entries.push_back(symlink(p + "share/current.desktop", "applications/com.brevora.tasks.desktop"));
  entries.push_back(
      hardlink(p + "share/copy.desktop", p + "share/applications/com.brevora.tasks.desktop"));
  // Extras go in ahead of the marker so that its text lists them.
  for (auto& e : extra) {
    entries.push_back(std::move(e));
  }
  entries.push_back(dir(p + "share/brevora-tasks"));
  entries.push_back(file(p + "share/brevora-tasks/install-root", install_marker(entries, p)));
  return entries;
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const auto rel = fs::relative(e.path(), root).string();
    // lstat describes a link itself, not its target. st_mode holds type and permissions and is
    // printed in decimal: a regular file with mode 0644 is octal 100644, so its text starts with
    // 33188.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string desc = std::to_string(st.st_mode) + ":";
    // Links are tested first because is_regular_file follows them. Folders and other kinds keep
    // the mode alone.
    if (e.is_symlink()) {
      desc += "link:" + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      desc += read_file(e.path());
    }
    out[rel] = desc;
  }
  return out;
}

std::string minisign_sign(const fs::path& target, const fs::path& secret_key, bool legacy,
                          const std::string& trusted_comment) {
  const fs::path sig = target.string() + ".minisig";
  // Input comes from /dev/null so that a prompt cannot leave the test waiting. The signature stays
  // on disk beside the target as well as being returned.
  const std::string cmd = "minisign -S -q " + std::string(legacy ? "-l " : "") + "-s '" +
                          secret_key.string() + "' -m '" + target.string() + "' -x '" +
                          sig.string() + "' -t '" + trusted_comment + "' </dev/null";
  if (std::system(cmd.c_str()) != 0) {
    throw std::runtime_error("minisign failed: " + cmd);
  }
  return read_file(sig);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const fs::path& path, const std::string& content, unsigned mode) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  // Set explicitly, so the process umask does not affect the final mode.
  fs::permissions(path, static_cast<fs::perms>(mode));
}

std::string base64(const std::string& data) {
  // The encoded length counts a closing null byte, which is cut off below: 3 bytes need 5
  // characters here and leave 4.
  std::string out(sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "brevora-updater-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself and creates the folder with mode 0700;
  // the permissions below widen that to 0755.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

TempDir::~TempDir() {
  // With an error code a failed removal is ignored instead of throwing out of a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace brevora::updater::testing
