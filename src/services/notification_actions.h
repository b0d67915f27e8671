#pragma once
// The rules of a notification that leads somewhere: what the server can do, the action list a
// notification carries, and which shown notification an invoked action belongs to. Plain C++;
// the D-Bus backend (gtk_desktop_services) does the calls.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora::services {

struct ServerCapabilities {
  bool body_markup = false;
  bool actions = false;
};

ServerCapabilities capabilities_from(const std::vector<std::string>& advertised);

// The key of the action a click on the notification itself invokes.
inline constexpr std::string_view kDefaultAction = "default";

// Notify's flat list of (key, label) pairs: the default action when the server shows actions
// and the notification has somewhere to lead; otherwise none, as before.
std::vector<std::string> notification_actions(const ServerCapabilities& server,
                                              std::string_view target);

// Where each shown notification leads, by the id the server gave it. Keeps the newest ones only,
// so a long session with a server that never says a notification closed stays small.
class ActionTargets {
 public:
  static constexpr std::size_t kKept = 64;

  void remember(std::uint32_t id, std::string target);
  // The target of an invoked action: only the default action of a notification of ours leads
  // anywhere, once.
  std::optional<std::string> invoked(std::uint32_t id, std::string_view action_key);
  void closed(std::uint32_t id);

 private:
  std::deque<std::pair<std::uint32_t, std::string>> targets_;
};

}  // namespace brevora::services
