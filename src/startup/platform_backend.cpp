/*
 * Picks the login item service and its matching user-disabled check at compile time: the launch
 * agent with launchctl on macOS, the XDG autostart entry elsewhere.
 */
#include <glib.h>

#include "startup/launch_agent.h"
#include "startup/login_item.h"
#include "startup/xdg_autostart.h"

namespace brevora::startup {

StartupBackend make_platform_startup_backend() {
#ifdef __APPLE__
  // Shared because the check is a std::function, which needs a copyable callable; the capture
  // keeps the runner alive.
  std::shared_ptr<ProcessRunner> runner = make_process_runner();
  return StartupBackend{
      std::make_unique<LaunchAgentService>(launch_agent_path(g_get_home_dir(), kLaunchAgentLabel),
                                           std::string(kLaunchAgentLabel), running_executable_path),
      [runner] { return is_user_disabled(kLaunchAgentLabel, *runner); }};
#else
  auto service = std::make_unique<XdgAutostartService>(default_autostart_entry_path(),
                                                       running_executable_path);
  // The check reads the entry the service writes; both live in the returned backend.
  const XdgAutostartService* entry = service.get();
  return StartupBackend{std::move(service), [entry] { return entry->user_disabled(); }};
#endif
}

}  // namespace brevora::startup
