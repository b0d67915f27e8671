#pragma once
// Restarting into a freshly installed executable: the running process is replaced by the new
// one (same process arguments), after giving up the single-instance name (through the function
// the start-up code hands in) so that the new one becomes the primary instance.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brevora::updater {

// Set in the new process's environment to the version it replaced.
inline constexpr const char* kUpdatedFromEnv = "BREVORA_UPDATED_FROM";

// The process's arguments after the program path, as it was started.
std::vector<std::string> current_arguments();

// Main thread. Schedules the restart shortly, so that the pending command reply reaches the
// page first. On failure it logs and the running process carries on.
// `release_instance` runs on the main thread just before the process is replaced.
void schedule_restart(const std::filesystem::path& executable, const std::string& old_version,
                      std::function<void()> release_instance);

}  // namespace brevora::updater
