#pragma once
// Reading the process arguments.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// True when an argument (the program path included) is exactly "--minimized".
inline bool wants_minimized(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--minimized"; });
}

// What a start asks for besides running the app: `--install` or `--uninstall` (exactly, after
// the program path) manage the per-user copy and end there.
enum class LaunchAction { Run, Install, Uninstall, Conflict };

inline LaunchAction launch_action(const std::vector<std::string>& args) {
  const auto has = [&](std::string_view flag) {
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), flag) != args.end();
  };
  const bool install = has("--install");
  const bool uninstall = has("--uninstall");
  if (install && uninstall) {
    return LaunchAction::Conflict;
  }
  if (install) {
    return LaunchAction::Install;
  }
  return uninstall ? LaunchAction::Uninstall : LaunchAction::Run;
}

}  // namespace brevora
