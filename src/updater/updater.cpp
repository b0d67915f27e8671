/*
 * Carries an update from the manifest to the install folder. check() stores the release it found
 * in pending_, and download_and_install() accepts only that version, copies it and runs install()
 * outside the lock. install() first makes the checks that need no download, then streams the
 * package into a staging file while counting and limiting the bytes, and hands the file to
 * install_package only after the signature check succeeds. mutex_ guards pending_ and installing_;
 * settings_ is not changed after construction and is read without it.
 */
#include "updater/updater.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "brevora/build_config.h"
#include "updater/minisign.h"
#include "updater/package_install.h"

namespace brevora::updater {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct FileClose {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Chunks arrive every few kilobytes; the page hears at most one Progress per interval.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// Adds up chunk sizes between events, so the Progress lengths still sum to the bytes received once
// flush() runs at the end. Three chunks of 4096 bytes inside one interval go out as a single
// chunkLength of 12288. It keeps a reference to the callback, which must outlive it.
class ProgressBatcher {
 public:
  explicit ProgressBatcher(const ProgressFn& progress) : progress_(progress) {}
  void add(std::size_t n) {
    pending_ += n;
    tick();
  }
  // Also called while the download stalls, so bytes held back do not wait for the next ones.
  void tick() {
    if (Clock::now() - last_ >= kProgressInterval) {
      flush();
    }
  }
  void flush() {
    if (pending_ > 0 && progress_) {
      progress_(json{{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    }
    pending_ = 0;
    last_ = Clock::now();
  }

 private:
  const ProgressFn& progress_;
  std::uint64_t pending_ = 0;
  Clock::time_point last_ = Clock::now();
};

}  // namespace

std::string_view install_kind(const UpdaterSettings& settings) {
  // Tested first because settings_from_build leaves install_root empty for a packaged copy, which
  // would otherwise count as none.
  if (settings.package_managed) {
    return "package";
  }
  return settings.install_root.empty() ? "none" : "folder";
}

Updater::Updater(UpdaterSettings settings, std::shared_ptr<UpdateTransport> transport)
    : settings_(std::move(settings)), transport_(std::move(transport)) {}

Result<std::optional<UpdateRelease>> Updater::check() {
  // The manifest comes from the update server only, redirects included.
  auto answer = transport_->get(settings_.manifest_url, {settings_.manifest_url});
  if (!answer) {
    return fail(answer.error());
  }
  auto outcome =
      evaluate_manifest_response(answer->status, answer->body, settings_.current_version);
  if (outcome) {
    // The lock is taken after the request, so a slow server does not hold up other callers. A
    // check that finds nothing clears an earlier release; a failed check keeps it.
    std::lock_guard lock(mutex_);
    pending_ = *outcome;
  }
  return outcome;
}

Result<std::filesystem::path> Updater::download_and_install(std::string_view version,
                                                            const ProgressFn& progress) {
  UpdateRelease release;
  {
    std::lock_guard lock(mutex_);
    if (installing_) {
      return fail("an update is already being installed");
    }
    if (!pending_ || pending_->version != version) {
      return fail("no update to version " + std::string(version) +
                  " was found by the last check; check for updates again");
    }
    // A copy, since check() may replace pending_ while the install runs unlocked. The flag set
    // with it turns a second caller away at once instead of making it wait.
    release = *pending_;
    installing_ = true;
  }
  auto result = install(release, progress);
  std::lock_guard lock(mutex_);
  installing_ = false;
  // After a failure the release stays, so the install can be tried again without another check.
  if (result) {
    pending_.reset();
  }
  return result;
}

Result<std::filesystem::path> Updater::install(const UpdateRelease& release,
                                               const ProgressFn& progress) {
  // Files the package manager owns are never swapped; nothing is downloaded either.
  if (settings_.package_managed) {
    return fail(std::string(kPackageManagedText));
  }
  if (settings_.public_key.empty()) {
    return fail("The signature cannot be verified: this build has no update public key");
  }
  auto key = decode_public_key_setting(settings_.public_key);
  if (!key) {
    return fail("The signature cannot be verified: " + key.error());
  }
  auto signature = decode_signature_field(release.signature);
  if (!signature) {
    return fail("The signature verification failed: " + signature.error());
  }
  // The trusted comment is signed on its own, so an old package offered as a new version is
  // refused before anything is downloaded.
  if (auto ok = verify_trusted_comment(*key, *signature); !ok) {
    return fail(ok.error());
  }
  if (auto ok = check_signed_version(*signature, release.version, settings_.current_version); !ok) {
    return fail(ok.error());
  }
  if (settings_.require_https && !release.url.starts_with("https://")) {
    return fail("the update package must be downloaded over https, not from " + release.url);
  }
  if (settings_.install_root.empty()) {
    return fail(settings_.not_installed_reason.empty()
                    ? std::string("this copy of ") + config::kProductName + " cannot replace itself"
                    : settings_.not_installed_reason);
  }
  const auto& root = settings_.install_root;
  if (auto ok = check_install_root(root); !ok) {
    return fail(ok.error());
  }
  if (auto ok = check_writable(root); !ok) {
    return fail(ok.error());
  }
  auto staging = Staging::create(root);
  if (!staging) {
    return fail(staging.error());
  }
  std::optional<StreamVerifier> streamed;
  // A prehashed signature covers a hash of the package, which can be computed as chunks arrive.
  // The other kind covers the bytes themselves and is checked from the finished file below.
  if (signature->prehashed) {
    auto started = StreamVerifier::start(*key, *signature);
    if (!started) {
      return fail(started.error());
    }
    streamed.emplace(std::move(*started));
  }

  // Declared after staging, so on an early return the file is closed before staging is destroyed.
  File out(std::fopen(staging->package_file().c_str(), "wb"));
  if (!out) {
    return fail("could not store the update download in " + staging->dir().string());
  }
  const std::uint64_t cap = settings_.max_package_bytes;
  const auto too_large = [cap] {
    return "the update package is larger than " + std::to_string(cap >> 20) +
           " MB; it was not downloaded";
  };
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  ProgressBatcher batcher(progress);
  UpdateTransport::Sink sink;
  sink.started = [&](std::optional<std::uint64_t> length) -> Result<void> {
    if (length && *length > cap) {
      return fail(too_large());
    }
    total = length;
    if (progress) {
      progress(json{{"event", "Started"},
                    {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
    }
    return {};
  };
  sink.chunk = [&](std::string_view data) -> Result<void> {
    // received never exceeds cap, so the subtraction cannot wrap. With a cap of 1000 and 900
    // received, a chunk of 101 is refused and one of 100 passes. This also limits answers that
    // gave no length.
    if (data.size() > cap - received) {
      return fail(too_large());
    }
    if (std::fwrite(data.data(), 1, data.size(), out.get()) != data.size()) {
      return fail("could not store the update download: the disk may be full");
    }
    if (streamed) {
      streamed->update(data);
    }
    received += data.size();
    batcher.add(data.size());
    return {};
  };
  sink.tick = [&] { batcher.tick(); };
  // The package comes from the server the manifest names for it, or the update server itself.
  auto status = transport_->download(release.url, {settings_.manifest_url, release.url}, sink);
  if (!status) {
    return fail("the update download failed: " + status.error());
  }
  if (*status < 200 || *status > 299) {
    return fail("the update download failed: the server answered HTTP " + std::to_string(*status));
  }
  if (total && received != *total) {
    return fail("the update download was incomplete: " + std::to_string(received) + " of " +
                std::to_string(*total) + " bytes");
  }
  // fwrite may only have filled the buffer, so a full disk can first show here. The file is then
  // closed because the steps below work from its path.
  if (std::fflush(out.get()) != 0) {
    return fail("could not store the update download: the disk may be full");
  }
  out.reset();
  // Sends the held-back bytes before Finished, so no Progress follows it. Finished means
  // downloaded, not yet verified.
  batcher.flush();
  if (progress) {
    progress(json{{"event", "Finished"}});
  }

  auto verified =
      streamed ? streamed->finish() : verify_file(*key, *signature, staging->package_file());
  if (!verified) {
    return fail(verified.error());
  }
  return install_package(staging->package_file(), *staging, root);
}

}  // namespace brevora::updater
