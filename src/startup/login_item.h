#pragma once
// Launch at login: the StartupState record, the service that switches the login item on and
// off, and the two commands' read-back rules. Platform-free; the services live in
// xdg_autostart.h (this platform) and launch_agent.h (macOS).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/command_router.h"
#include "lib/result.h"

namespace brevora::startup {

inline constexpr std::string_view kMechanism = "login-item";

struct StartupState {
  bool enabled = false;
  bool locked = false;
  std::string mechanism{kMechanism};

  bool operator==(const StartupState&) const = default;
};

Json to_json(const StartupState& state);

// Whether the user switched the login item off in the system's own settings.
enum class UserDisabled { Yes, No, Unknown };
using DisabledCheck = std::function<UserDisabled()>;

// The launch-at-login service. Errors are the bare cause; the rules below add the sentence.
class LoginItemService {
 public:
  virtual ~LoginItemService() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Result<void> set_enabled(bool enabled) = 0;
};

// The running executable's absolute, symlink-resolved path (injectable for tests).
using ExecutablePath = std::function<Result<std::string>()>;
Result<std::string> running_executable_path();
// Fails unless `path` is absolute and names an existing file.
Result<std::filesystem::path> checked_executable(const ExecutablePath& resolve);

// Writes `content` to `path` through a temporary file in the same folder (created when missing),
// so a reader never sees a half-written file.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content);

Result<StartupState> login_item_get(LoginItemService& service);
Result<StartupState> login_item_set(LoginItemService& service, bool enabled);
Result<StartupState> get_startup_state(LoginItemService& service, const DisabledCheck& check);
Result<StartupState> set_startup_enabled(LoginItemService& service, const DisabledCheck& check,
                                         bool enabled);

struct StartupBackend {
  std::unique_ptr<LoginItemService> service;
  DisabledCheck is_user_disabled;
};

// The XDG autostart entry here; the launch agent and launchctl check on macOS.
StartupBackend make_platform_startup_backend();

// get_startup_state, set_startup_enabled. `backend` must outlive the router.
void register_startup_commands(CommandRouter& router, StartupBackend& backend);

}  // namespace brevora::startup
