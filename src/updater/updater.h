#pragma once
// The update channel: check the manifest, then download, verify and install the package found.
// Free of GTK and of any particular HTTP client; both operations block and run on a worker
// thread. Safe to call from several threads; one install runs at a time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "updater/manifest.h"

namespace brevora::updater {

// What the updater needs from an HTTP client.
class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;

  struct Answer {
    long status = 0;
    std::string body;
  };
  // The servers a request and each redirect it follows may reach: those of these URLs (same
  // scheme, host and port). Anything else is refused before a connection is made.
  using Destinations = std::vector<std::string>;

  // A small document (the manifest).
  virtual Result<Answer> get(const std::string& url, const Destinations& allowed) = 0;

  struct Sink {
    // Called once when a 2xx answer's headers arrive, with Content-Length when given; an error
    // stops the transfer before any body byte is read.
    std::function<Result<void>(std::optional<std::uint64_t>)> started;
    // Called per received chunk of the body; an error stops the transfer.
    std::function<Result<void>(std::string_view)> chunk;
    // Called now and then while the body is under way, also while no bytes arrive.
    std::function<void()> tick;
  };
  // Streams the body of a 2xx answer into `sink`; answers the status. A transfer that ends
  // early (connection lost, fewer bytes than announced) is an error.
  virtual Result<long> download(const std::string& url, const Destinations& allowed,
                                const Sink& sink) = 0;
};

inline constexpr std::string_view kPackageManagedText =
    "this copy was installed by the system's package manager, so it does not replace itself; "
    "updates come through the system's software updates";

struct UpdaterSettings {
  std::string manifest_url;
  std::string public_key;  // Base64 of the minisign public-key file; empty: none configured
  std::string current_version;
  // The folder holding bin/brevora-tasks; empty when this copy is not an installed package.
  std::filesystem::path install_root;
  std::string not_installed_reason;
  // Release builds fetch packages over https only.
  bool require_https = false;
  // A download that grows past this is stopped and refused before it is complete.
  std::uint64_t max_package_bytes = kMaxPackageBytes;
  // Installed by the system's package manager: checks report, installs are refused.
  bool package_managed = false;

  static constexpr std::uint64_t kMaxPackageBytes = 256ULL << 20;
};

// How this copy was installed, for the update panel: "package" (the system's package manager
// updates it), "folder" (a marked folder the updater swaps) or "none" (a copy that cannot
// replace itself, such as the build tree).
std::string_view install_kind(const UpdaterSettings& settings);

// One progress event: {"event":"Started","data":{"contentLength":n|null}},
// {"event":"Progress","data":{"chunkLength":n}} or {"event":"Finished"}.
using ProgressFn = std::function<void(const nlohmann::json&)>;

class Updater {
 public:
  Updater(UpdaterSettings settings, std::shared_ptr<UpdateTransport> transport);

  // Null when there is no newer version; otherwise the release, remembered for install.
  Result<std::optional<UpdateRelease>> check();

  // Installs the release of `version` found by the last check. Returns the new executable.
  Result<std::filesystem::path> download_and_install(std::string_view version,
                                                     const ProgressFn& progress);

  const UpdaterSettings& settings() const { return settings_; }

 private:
  Result<std::filesystem::path> install(const UpdateRelease& release, const ProgressFn& progress);

  UpdaterSettings settings_;
  std::shared_ptr<UpdateTransport> transport_;
  std::mutex mutex_;
  std::optional<UpdateRelease> pending_;
  bool installing_ = false;
};

}  // namespace brevora::updater
