// A desktop notification server for end-to-end tests. Takes org.freedesktop.Notifications on the
// session bus named by DBUS_SESSION_BUS_ADDRESS, prints {"ready": true}, then one JSON line per
// notification it is asked to show: {"summary", "body", "id", "app_icon", "actions": [...],
// "desktop_entry"}, and {"asked": "GetCapabilities"} each time its capabilities are asked.
// Commands on standard input, one a line: "capabilities body,body-markup" sets what it advertises
// (at first only "body") and answers {"capabilities": [...]}; "invoke <id> [key]" sends
// ActionInvoked for that notification (key "default" unless given), as a click on it does, and
// answers {"invoked": <id>}; "quit" ends it, as standard input closing does. Exits with 1 (after an
// {"error": ...} line) when the name cannot be taken.

#include <gio/gio.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/gobject_ptr.h"
#include "lib/testing/peer_tool.h"
#include "services/testing/notifications_interface.h"

namespace {

using brevora::services::testing::kNotificationsInterface;
using brevora::testing::answer;
using Json = nlohmann::json;
using NodeInfoPtr = brevora::GOwned<GDBusNodeInfo, g_dbus_node_info_unref>;

struct Server {
  guint next_id = 1;
  std::vector<std::string> capabilities{"body"};
};

void on_call(GDBusConnection* /*conn*/, const gchar* /*sender*/, const gchar* /*path*/,
             const gchar* /*iface*/, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer data) {
  auto* server = static_cast<Server*>(data);
  const std::string name = method;
  if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "brevora-notify-peer", "brevora", "1", "1.2"));
    return;
  }
  if (name == "GetCapabilities") {
    answer({{"asked", "GetCapabilities"}});
    std::vector<const gchar*> caps;
    for (const auto& cap : server->capabilities) {
      caps.push_back(cap.c_str());
    }
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(@as)", g_variant_new_strv(caps.data(), static_cast<gssize>(caps.size()))));
    return;
  }
  if (name == "CloseNotification") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  const gchar* app_icon = nullptr;
  const gchar* summary = nullptr;
  const gchar* body = nullptr;
  const gchar** raw_actions = nullptr;
  GVariant* raw_hints = nullptr;
  g_variant_get(params, "(&su&s&s&s^a&s@a{sv}i)", nullptr, nullptr, &app_icon, &summary, &body,
                &raw_actions, &raw_hints, nullptr);
  const brevora::GOwned<const gchar*, g_free> actions(raw_actions);
  const brevora::GVariantPtr hints(raw_hints);
  Json listed = Json::array();
  for (const gchar* const* a = actions.get(); *a != nullptr; ++a) {
    listed.push_back(*a);
  }
  const gchar* entry = nullptr;
  g_variant_lookup(hints.get(), "desktop-entry", "&s", &entry);
  answer({{"summary", summary},
          {"body", body},
          {"id", server->next_id},
          {"app_icon", app_icon},
          {"actions", listed},
          {"desktop_entry", entry != nullptr ? entry : ""}});
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", server->next_id++));
}

}  // namespace

int main() {
  const brevora::GPtr<GDBusConnection> conn = brevora::testing::session_bus();
  if (!conn) {
    return 1;
  }
  const NodeInfoPtr info{g_dbus_node_info_new_for_xml(kNotificationsInterface, nullptr)};
  Server server;
  static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
  GError* raw_error = nullptr;
  if (g_dbus_connection_register_object(conn.get(), "/org/freedesktop/Notifications",
                                        info->interfaces[0], &vtable, &server, nullptr,
                                        &raw_error) == 0) {
    const brevora::GErrorPtr error{raw_error};
    answer({{"error", error->message}});
    return 1;
  }
  if (auto taken = brevora::testing::take_name(conn.get(), "org.freedesktop.Notifications")) {
    answer({{"error", *taken}});
    return 1;
  }
  answer({{"ready", true}});
  brevora::testing::serve_commands(
      [&server, &conn](const std::string& command, const std::string& argument) -> Json {
        if (command == "invoke") {
          std::istringstream words(argument);
          guint32 id = 0;
          std::string key = "default";
          words >> id >> key;
          GError* raw = nullptr;
          if (!g_dbus_connection_emit_signal(conn.get(), nullptr, "/org/freedesktop/Notifications",
                                             "org.freedesktop.Notifications", "ActionInvoked",
                                             g_variant_new("(us)", id, key.c_str()), &raw)) {
            const brevora::GErrorPtr error{raw};
            throw std::runtime_error(error->message);
          }
          g_dbus_connection_flush_sync(conn.get(), nullptr, nullptr);
          return {{"invoked", id}};
        }
        if (command != "capabilities") {
          throw std::runtime_error("unknown command " + command);
        }
        server.capabilities.clear();
        std::istringstream list(argument);
        for (std::string cap; std::getline(list, cap, ',');) {
          if (!cap.empty()) {
            server.capabilities.push_back(cap);
          }
        }
        return {{"capabilities", server.capabilities}};
      });
  return 0;
}
