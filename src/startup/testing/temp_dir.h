/*
 * Lets tests put files on disk and read them back byte for byte, with the folder's lifetime tied
 * to a TempDir object.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace brevora::startup::testing {

class TempDir {
 public:
  TempDir() {
    gchar* made = g_dir_make_tmp("brevora-startup-XXXXXX", nullptr);
    path_ = made != nullptr ? made : "";
    g_free(made);
  }
  ~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path write(const std::string& name, std::string_view text) const {
    auto file = path_ / name;
    // A stream creates no folders, so those in a name such as a/b.txt are made first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace brevora::startup::testing
