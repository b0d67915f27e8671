#pragma once
// The updater's commands for the user interface:
//
//   updater.check {}                           -> null (no newer version) or the update handle
//       {version, currentVersion, date, body, rawJson}
//   updater.download_and_install {version}     -> null once installed; the app then restarts
//   updater.install_kind {}                    -> "package" | "folder" | "none" (install_kind)
//
// While downloading, the calling window receives the event "updater:download-progress" with
// {event: "Started", data: {contentLength: number | null}}, then any number of
// {event: "Progress", data: {chunkLength: number}}, then {event: "Finished"}.
// `version` must be the one the last check found; errors are one line of text.

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "lib/command_router.h"
#include "lib/windows/window_host.h"
#include "updater/updater.h"

namespace brevora {

// The windows, once they exist (null before); called on the main thread.
using WindowsFn = std::function<WindowHost*()>;

// Registered right after the single-instance check: the updater with this build's manifest URL,
// public key and version. `release_instance` gives up the single-instance name before a restart
// into an update.
void register_updater_commands(CommandRouter& router, const WindowsFn& windows,
                               std::function<void()> release_instance);

namespace updater {

inline constexpr std::string_view kProgressEvent = "updater:download-progress";

// Called on the main thread after a successful install with the new executable.
using RestartFn = std::function<void(const std::filesystem::path&)>;

void register_commands(CommandRouter& router, const WindowsFn& windows,
                       const std::shared_ptr<Updater>& updater, const RestartFn& restart);

// This build's settings; the install folder is found from the running executable.
UpdaterSettings settings_from_build();

}  // namespace updater
}  // namespace brevora
