/*
 * Copies an unpacked release into a per-user folder and takes it out again, with a text record on
 * disk linking the two operations. install_for_user() checks the source, builds the new tree in a
 * Scratch folder, moves it into place, then writes the menu entry and icons through
 * write_recorded(), which notes each path in one Record passed along the way. That record is saved
 * before the copy starts and again at the end. uninstall_for_user() reads it back and removes the
 * app folder, then the listed files, then the listed folders that have become empty.
 */
#include "install/user_install.h"

#include <glib.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#include "brevora/build_config.h"
#include "startup/xdg_autostart.h"
#include "updater/package_install.h"

namespace brevora::install {
namespace {

constexpr std::string_view kEntryName = "com.brevora.tasks.desktop";
constexpr std::string_view kSourceEntry = "share/applications/com.brevora.tasks.desktop";

Result<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return fail("could not read " + file.string());
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the order of first appearance. A reinstall notes the same paths again, and this stops the
// record from growing each time.
void add_unique(std::vector<fs::path>& list, const fs::path& p) {
  if (std::find(list.begin(), list.end(), p) == list.end()) {
    list.push_back(p);
  }
}

// Creates `dir` and its missing parents, noting each one made.
Result<void> make_dirs(const fs::path& dir, Record& record) {
  std::vector<fs::path> missing;
  std::error_code ec;
  // Climbs to the nearest existing ancestor, collecting the missing folders deepest first. With
  // only /h present, /h/.local/share gives /h/.local/share and then /h/.local.
  for (fs::path p = dir; !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    // The root is its own parent, so without this test the climb could go on forever.
    if (p == p.parent_path()) {
      break;
    }
  }
  // Reversed, so that each parent exists before its child is created.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // create_directory also returns false, with no error set, when the folder already exists; only
    // a set error counts as failure.
    if (!fs::create_directory(*it, ec) && ec) {
      return fail("could not create " + it->string() + ": " + ec.message());
    }
    // Folders that existed beforehand are not noted, so uninstalling leaves a user's own folder
    // alone even when it is empty.
    add_unique(record.dirs, *it);
  }
  return {};
}

// Writes through a temporary file beside it, so a failure never leaves half a file.
Result<void> write_recorded(const fs::path& file, std::string_view content, Record& record) {
  if (auto made = make_dirs(file.parent_path(), record); !made) {
    return made;
  }
  // Being in the same folder keeps both names on one file system, where rename can replace the
  // target in one step.
  const fs::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushed explicitly so that a full disk shows up here; the stream's destructor would not
    // report it, and the rename would then install a truncated file.
    if (!out.flush()) {
      std::error_code ignored;
      fs::remove(tmp, ignored);
      return fail("could not write " + file.string());
    }
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return fail("could not write " + file.string());
  }
  // Noted only once the file is in place. Folders made on the way were already noted, even if the
  // write then failed.
  add_unique(record.files, file);
  return {};
}

// Carries over the content only; the new file gets the default mode, unlike in copy_release().
Result<void> copy_recorded(const fs::path& from, const fs::path& to, Record& record) {
  auto content = read_text(from);
  if (!content) {
    return fail(content.error());
  }
  return write_recorded(to, *content, record);
}

// The release folder's files as its marker lists them.
Result<std::vector<std::string>> listed_files(const fs::path& root) {
  auto text = read_text(root / updater::kInstallMarker);
  if (!text) {
    return fail(text.error());
  }
  std::vector<std::string> files;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    // Each line is one path relative to the release folder, used as it stands; blank lines are
    // skipped.
    if (!line.empty()) {
      files.push_back(line);
    }
  }
  return files;
}

// Scratch::create() makes folders with this prefix and remove_leftover_scratch() finds them by it,
// so a change would strand folders left under the old one.
constexpr std::string_view kScratchPrefix = ".app.install-";

// Scratch folders an interrupted --install left. Best effort.
void remove_leftover_scratch(const fs::path& base) {
  std::error_code ec;
  // If the folder cannot be opened, the iterator starts at its end and the loop does nothing, so a
  // missing base is no error.
  for (const auto& e : fs::directory_iterator(base, ec)) {
    if (e.path().filename().string().starts_with(kScratchPrefix)) {
      std::error_code ignored;
      fs::remove_all(e.path(), ignored);
    }
  }
}

// A private folder in `parent`, removed with what it holds.
class Scratch {
 public:
  static Result<Scratch> create(const fs::path& parent) {
    remove_leftover_scratch(parent);
    // mkdtemp overwrites the six X in place, so this must be a writable string, and afterwards it
    // holds the real folder name. The parent has to exist already.
    std::string pattern = (parent / (std::string(kScratchPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return fail("could not create a folder in " + parent.string());
    }
    return Scratch(fs::path(pattern));
  }
  // The source is cleared so that only one object owns the folder; otherwise the destructor of the
  // moved-from object could delete it while still in use.
  Scratch(Scratch&& other) noexcept : dir_(std::move(other.dir_)) { other.dir_.clear(); }
  Scratch& operator=(Scratch&&) = delete;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (!dir_.empty()) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
  }
  const fs::path& dir() const { return dir_; }

 private:
  explicit Scratch(fs::path dir) : dir_(std::move(dir)) {}
  fs::path dir_;
};

// Copies the listed files of `source` into `tree`, modes kept; the result must pass the same
// check the updater makes before it swaps the folder.
Result<void> copy_release(const fs::path& source, const fs::path& tree) {
  auto files = listed_files(source);
  if (!files) {
    return fail(files.error());
  }
  std::error_code ec;
  // Only listed files are copied. The marker has to list itself to be copied too.
  for (const auto& rel : *files) {
    const fs::path to = tree / rel;
    fs::create_directories(to.parent_path(), ec);
    if (ec || !fs::copy_file(source / rel, to, fs::copy_options::overwrite_existing, ec)) {
      return fail("could not copy " + (source / rel).string() + ": " + ec.message());
    }
  }
  if (auto ok = updater::check_install_root(tree); !ok) {
    return fail(ok.error());
  }
  return {};
}

// The path goes through the Exec quoting before the search, so one with a space is looked for in
// its quoted form.
bool names_executable(std::string_view entry, const fs::path& executable) {
  return entry.find("Exec=" + startup::desktop_exec_argument(executable.string())) !=
         std::string_view::npos;
}

}  // namespace

UserDirs UserDirs::from_environment() {
  return UserDirs{g_get_user_data_dir(), g_get_user_config_dir()};
}

// Only computes paths and touches nothing on disk. Install and uninstall both start from it, so
// they agree only when given the same folders.
Layout Layout::for_user(const UserDirs& dirs) {
  Layout l;
  l.base = dirs.data_home / "brevora-tasks";
  l.app = l.base / "app";
  l.record = l.base / "installed-files";
  l.executable = l.app / "bin" / updater::kExecutableName;
  l.desktop_entry = dirs.data_home / "applications" / kEntryName;
  l.autostart = dirs.config_home / "autostart" / kEntryName;
  return l;
}

std::string installed_desktop_entry(std::string_view source, const fs::path& executable) {
  std::string out;
  std::size_t start = 0;
  while (start < source.size()) {
    // A last line without a newline runs to the end of the text and gains one in the output.
    const auto end = source.find('\n', start);
    std::string_view line =
        source.substr(start, end == std::string_view::npos ? source.npos : end - start);
    start = end == std::string_view::npos ? source.size() : end + 1;
    if (line.starts_with("Exec=")) {
      const std::string_view value = line.substr(5);
      // The first word is the program and is replaced; the rest is kept with its leading space. In
      // "brevora-tasks --minimized %U" the space is at 13, which leaves " --minimized %U".
      const auto space = value.find(' ');
      out += "Exec=" + startup::desktop_exec_argument(executable.string()) +
             std::string(space == std::string_view::npos ? "" : value.substr(space));
    } else if (line.starts_with("TryExec=")) {
      // TryExec holds a plain path and not a command line, so a space in it is escaped by the key
      // file rules instead of being quoted.
      out += "TryExec=" + startup::key_file_string(executable.string());
    } else {
      out += line;
    }
    out += '\n';
  }
  return out;
}

std::string Record::text() const {
  std::string out;
  for (const auto& f : files) {
    out += "file " + f.string() + "\n";
  }
  for (const auto& d : dirs) {
    out += "dir " + d.string() + "\n";
  }
  return out;
}

Record Record::parse(std::string_view text) {
  Record r;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    // Only absolute paths: a damaged record never reaches outside what it names.
    if (line.starts_with("file /")) {
      // Dropping 5 characters removes "file " and keeps the slash: "file /h/a" becomes "/h/a". For
      // "dir " it is 4. Lines of any other form are ignored.
      add_unique(r.files, fs::path(line.substr(5)));
    } else if (line.starts_with("dir /")) {
      add_unique(r.dirs, fs::path(line.substr(4)));
    }
  }
  return r;
}

Result<std::string> install_for_user(const fs::path& source, const UserDirs& dirs) {
  const std::string product = config::kProductName;
  const Layout l = Layout::for_user(dirs);
  // Tested before the marker so that a packaged copy gets this message and not the general one
  // about release folders.
  if (updater::is_package_managed(source / "bin" / updater::kExecutableName)) {
    return fail("this copy of " + product +
                " was installed by the system's package manager; --install copies an unpacked "
                "release folder");
  }
  if (auto ok = updater::check_install_root(source); !ok) {
    return fail(
        "--install copies an unpacked release folder (brevora-tasks-<version>/bin/"
        "brevora-tasks): " +
        ok.error());
  }
  std::error_code ec;
  // equivalent compares the folders themselves and not their spelling, so a symbolic link to the
  // installed copy is recognised as well.
  if (fs::exists(l.app, ec) && fs::equivalent(source, l.app, ec)) {
    return fail(product + " is already installed in " + l.app.string());
  }

  // Starts from the earlier record because make_dirs() notes only folders it finds missing. On a
  // reinstall they already exist, and without this the final record would forget them and
  // uninstalling would leave them behind.
  Record record;
  if (auto previous = read_text(l.record)) {
    record = Record::parse(*previous);
  }
  if (auto made = make_dirs(l.base, record); !made) {
    return fail(made.error());
  }
  // Written before anything else, so even a failed install can be removed with --uninstall.
  if (auto ok = write_recorded(l.record, record.text(), record); !ok) {
    return fail(ok.error());
  }
  // write_recorded() has just noted the record file itself; it is taken out again because
  // uninstall_for_user() deletes that file separately.
  record.files.erase(std::remove(record.files.begin(), record.files.end(), l.record),
                     record.files.end());

  // Placed inside the base folder so that the finished tree can be renamed to its final place
  // without crossing file systems.
  auto scratch = Scratch::create(l.base);
  if (!scratch) {
    return fail(scratch.error());
  }
  const fs::path tree = scratch->dir() / "tree";
  if (auto ok = copy_release(source, tree); !ok) {
    return fail(ok.error());
  }
  if (fs::exists(l.app, ec)) {
    // Only a folder that is wholly ours is replaced.
    if (auto ok = updater::check_install_root(l.app); !ok) {
      return fail(ok.error());
    }
    if (auto ok = updater::swap_folders(tree, l.app); !ok) {
      return fail(ok.error());
    }
  } else {
    fs::rename(tree, l.app, ec);
    if (ec) {
      return fail("could not install into " + l.app.string() + ": " + ec.message());
    }
  }

  auto entry = read_text(source / kSourceEntry);
  if (!entry) {
    return fail(entry.error());
  }
  if (auto ok =
          write_recorded(l.desktop_entry, installed_desktop_entry(*entry, l.executable), record);
      !ok) {
    return fail(ok.error());
  }
  const fs::path icons = source / "share/icons";
  std::vector<fs::path> written_icons;
  // If the release has no icons folder, ec is set and the loop is skipped; the install goes on and
  // reports 0 files.
  for (auto it = fs::recursive_directory_iterator(icons, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) {
      continue;
    }
    // The path below share/icons is kept, so hicolor/48x48/apps/x.png lands in
    // icons/hicolor/48x48/apps/x.png of the data home.
    const fs::path to = dirs.data_home / "icons" / it->path().lexically_relative(icons);
    if (auto ok = copy_recorded(it->path(), to, record); !ok) {
      return fail(ok.error());
    }
    written_icons.push_back(to);
  }

  std::string said = "Installed " + product + " " + config::kVersion + " in " + l.app.string() +
                     "\n  application menu entry: " + l.desktop_entry.string() +
                     "\n  icons: " + (dirs.data_home / "icons/hicolor").string() + " (" +
                     std::to_string(written_icons.size()) + " files)\n";
  // Launch at login, switched on from the release folder, now starts the installed copy.
  if (auto previous = read_text(l.autostart)) {
    // This file is not added to the record: it was there before, and uninstalling decides by its
    // content whether to remove it. A failed write here only leaves out the message.
    std::ofstream out(l.autostart, std::ios::binary | std::ios::trunc);
    out << startup::autostart_entry(l.executable.string(), *previous);
    if (out.flush()) {
      said += "  launch at login now starts " + l.executable.string() + "\n";
    }
  }
  // The text is built before write_recorded() adds the record's own path, so the saved record does
  // not list itself.
  if (auto ok = write_recorded(l.record, record.text(), record); !ok) {
    return fail(ok.error());
  }
  said += "It updates itself. Remove it with: " + l.executable.string() + " --uninstall\n";
  return said;
}

Result<std::string> uninstall_for_user(const UserDirs& dirs) {
  const std::string product = config::kProductName;
  const Layout l = Layout::for_user(dirs);
  std::error_code ec;
  const bool has_app = fs::exists(l.app, ec);
  auto recorded = read_text(l.record);
  // Either trace is enough to go on, so an install that stopped before the app folder was in place
  // can still be cleaned up.
  if (!has_app && !recorded) {
    return product + " is not installed for this user (nothing in " + l.base.string() + ").\n";
  }
  const Record record = recorded ? Record::parse(*recorded) : Record{};
  std::string said = "Removed " + product + " from " + l.app.string() + "\n";

  if (has_app) {
    if (updater::check_install_root(l.app)) {
      fs::remove_all(l.app, ec);
      if (ec) {
        return fail("could not remove " + l.app.string() + ": " + ec.message());
      }
    } else {
      // Files someone else put there stay; only ours go.
      auto files = listed_files(l.app);
      // With an unreadable marker the list is empty and nothing in the folder is deleted.
      // Subfolders are left in place even when emptied.
      for (const auto& rel : files ? *files : std::vector<std::string>{}) {
        fs::remove(l.app / rel, ec);
      }
      said += "  kept files in " + l.app.string() + " that are not part of " + product + "\n";
    }
  }
  updater::remove_leftover_staging(l.app);
  remove_leftover_scratch(l.base);
  if (auto entry = read_text(l.autostart); entry && names_executable(*entry, l.executable)) {
    fs::remove(l.autostart, ec);
    said += "  launch at login: removed " + l.autostart.string() + "\n";
  }
  for (const auto& f : record.files) {
    // A file that is already gone returns false, so it is neither reported nor treated as a
    // failure.
    if (fs::remove(f, ec)) {
      said += "  removed " + f.string() + "\n";
    }
  }
  // Has to go before the folders are looked at, or the base folder would never count as empty.
  fs::remove(l.record, ec);
  // Folders it created go too when nothing else is in them, innermost first.
  std::vector<fs::path> folders = record.dirs;
  // A folder's path is always longer than its parent's, so sorting by length puts children first:
  // /h/.local/share (15 characters) comes before /h/.local (9).
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return a.string().size() > b.string().size();
  });
  for (const auto& d : folders) {
    if (fs::is_directory(d, ec) && fs::is_empty(d, ec)) {
      fs::remove(d, ec);
    }
  }
  said += "Your settings and signed-in workspaces are kept.\n";
  return said;
}

}  // namespace brevora::install
