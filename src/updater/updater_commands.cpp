/*
 * Connects the updater to the user interface and to this build's configuration.
 * register_updater_commands builds the settings, clears leftover staging, creates the Updater and
 * registers three commands that share it through a shared_ptr held in their handlers. Check and
 * install block, so they are registered as async, while install_kind only reads settings. Progress
 * events and the restart are posted to the main thread.
 */
#include "updater/updater_commands.h"

#include <glib.h>

#include <string>
#include <system_error>

#include "brevora/build_config.h"
#include "lib/destinations.h"
#include "lib/log.h"
#include "lib/main_thread.h"
#include "updater/http_transport.h"
#include "updater/package_install.h"
#include "updater/restart.h"

namespace brevora {
namespace updater {
UpdaterSettings settings_from_build() {
  UpdaterSettings settings;
  settings.manifest_url = config::configured_url(config::kUpdateManifestUrl);
  settings.public_key = config::kUpdatePublicKey;
  settings.current_version = config::kVersion;
  // Test builds serve packages from a local plain-http service; release builds never.
  settings.require_https = !config::kTestHooks;
  std::error_code ec;
  // The link names the binary this process runs. A failure becomes the reason given when an
  // install is refused, so checking for updates remains possible.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    settings.not_installed_reason = "could not find the running executable: " + ec.message();
    return settings;
  }
  // Decided before looking for an install folder: install_root stays empty, so startup does not
  // clear staging around a folder the package manager owns.
  if (is_package_managed(exe)) {
    settings.package_managed = true;
    settings.not_installed_reason = std::string(kPackageManagedText);
    return settings;
  }
  auto root = install_root_for(exe);
  if (root) {
    settings.install_root = *root;
  } else {
    settings.not_installed_reason = root.error();
  }
  return settings;
}

void register_commands(CommandRouter& router, const WindowsFn& windows,
                       const std::shared_ptr<Updater>& updater, const RestartFn& restart) {
  router.add_sync("updater.install_kind", {},
                  [updater](const Json&, const CallContext&) -> CommandResult {
                    return CommandValue{Json(install_kind(updater->settings()))};
                  });

  router.add_async(
      "updater.check", {}, [updater](const Json&, const CallContext&) -> CommandResult {
        auto found = updater->check();
        if (!found) {
          return fail(found.error());
        }
        // Two layers: the outer result says whether the check worked, the inner optional whether
        // there is a newer version.
        if (!*found) {
          return null_result();
        }
        return CommandValue{release_to_json(**found, updater->settings().current_version)};
      });

  router.add_async(
      "updater.download_and_install", {{"version", ArgType::Text}},
      [updater, windows, restart](const Json& args, const CallContext& ctx) -> CommandResult {
        const std::string label = ctx.window_label;
        // Each event is copied into the posted closure, and windows() is asked there because it is
        // to be called on the main thread. With no windows the event is dropped.
        auto emit = [windows, label](const Json& event) {
          post_to_main([windows, label, event] {
            if (WindowHost* host = windows()) {
              host->emit_to(label, kProgressEvent, event);
            }
          });
        };
        auto installed = updater->download_and_install(args.at("version").get<std::string>(), emit);
        if (!installed) {
          log_line("update failed: " + installed.error());
          return fail(installed.error());
        }
        log_line("update installed: " + installed->string());
        post_to_main([restart, exe = *installed] { restart(exe); });
        return null_result();
      });
}

}  // namespace updater

void register_updater_commands(CommandRouter& router, const WindowsFn& windows,
                               std::function<void()> release_instance) {
  if (const char* from = g_getenv(updater::kUpdatedFromEnv); from != nullptr) {
    log_line("updated from " + std::string(from) + " to " + config::kVersion);
    // Removed once logged, so child processes do not inherit it.
    g_unsetenv(updater::kUpdatedFromEnv);
  }
  auto settings = updater::settings_from_build();
  // Done before the commands exist, so no install of this process can be using a staging folder
  // yet.
  if (!settings.install_root.empty()) {
    updater::remove_leftover_staging(settings.install_root);
  }
  // Copied before settings is moved into the service below.
  const std::string version = settings.current_version;
  auto service =
      std::make_shared<updater::Updater>(std::move(settings), updater::make_http_transport());
  updater::register_commands(
      router, windows, service,
      [version, release = std::move(release_instance)](const std::filesystem::path& exe) {
        updater::schedule_restart(exe, version, release);
      });
}

}  // namespace brevora
