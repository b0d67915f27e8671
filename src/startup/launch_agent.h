#pragma once
// Launch at login on macOS: a per-user launch agent
// ~/Library/LaunchAgents/<label>.plist (Label, ProgramArguments = executable + --minimized,
// RunAtLoad), and launchd's per-user disabled list read through `id -u` and
// `launchctl print-disabled gui/<uid>`. The child processes go through a ProcessRunner so the
// rules are tested with canned outputs.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "startup/login_item.h"

namespace brevora::startup {

// The launch agent's label and file name: the product name.
inline constexpr std::string_view kLaunchAgentLabel = "Brevora Tasks";

std::string launch_agent_plist(std::string_view label, std::string_view executable);
std::filesystem::path launch_agent_path(const std::filesystem::path& home, std::string_view label);

class LaunchAgentService final : public LoginItemService {
 public:
  LaunchAgentService(std::filesystem::path plist, std::string label, ExecutablePath executable)
      : plist_(std::move(plist)), label_(std::move(label)), executable_(std::move(executable)) {}

  Result<bool> is_enabled() override;
  Result<void> set_enabled(bool enabled) override;

 private:
  std::filesystem::path plist_;
  std::string label_;
  ExecutablePath executable_;
};

struct ProcessOutput {
  int exit_status = 0;  // 0 on success
  std::string out;      // standard output, raw bytes
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Fails when the program cannot be started.
  virtual Result<ProcessOutput> run(const std::string& program,
                                    const std::vector<std::string>& args) = 0;
};

// Runs programs found on PATH, waiting for them to end.
std::unique_ptr<ProcessRunner> make_process_runner();

// Whether `print-disabled` output lists `label` as disabled ("yes") or not ("no").
UserDisabled parse_print_disabled(std::string_view output, std::string_view label);

// `id -u`, then `launchctl print-disabled gui/<uid>`; "unknown" when either step fails.
UserDisabled is_user_disabled(std::string_view label, ProcessRunner& runner);

}  // namespace brevora::startup
