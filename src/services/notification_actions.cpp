/*
 * Decides which actions a notification offers and later finds where an invoked one leads. Targets
 * wait in a deque, oldest first; a default action or a close takes them out, and so does overflow.
 */
#include "services/notification_actions.h"

#include <algorithm>

namespace brevora::services {

ServerCapabilities capabilities_from(const std::vector<std::string>& advertised) {
  const auto has = [&advertised](std::string_view cap) {
    return std::find(advertised.begin(), advertised.end(), cap) != advertised.end();
  };
  return {.body_markup = has("body-markup"), .actions = has("actions")};
}

std::vector<std::string> notification_actions(const ServerCapabilities& server,
                                              std::string_view target) {
  if (!server.actions || target.empty()) {
    return {};
  }
  return {std::string(kDefaultAction), "Open"};
}

void ActionTargets::remember(std::uint32_t id, std::string target) {
  // Drops any entry with the same id first, so an id occurs at most once and a reused one moves to
  // the newest end.
  closed(id);
  targets_.emplace_back(id, std::move(target));
  while (targets_.size() > kKept) {
    targets_.pop_front();
  }
}

std::optional<std::string> ActionTargets::invoked(std::uint32_t id, std::string_view action_key) {
  if (action_key != kDefaultAction) {
    return std::nullopt;
  }
  const auto found = std::find_if(targets_.begin(), targets_.end(),
                                  [id](const auto& entry) { return entry.first == id; });
  if (found == targets_.end()) {
    return std::nullopt;
  }
  // Moved out before the erase, which destroys the entry; a second click then finds nothing.
  std::string target = std::move(found->second);
  targets_.erase(found);
  return target;
}

void ActionTargets::closed(std::uint32_t id) {
  std::erase_if(targets_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace brevora::services
