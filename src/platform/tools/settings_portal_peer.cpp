// A stand-in desktop portal with the Settings interface for end-to-end tests: owns
// org.freedesktop.portal.Desktop on the session bus and publishes org.freedesktop.appearance's
// color-scheme and reduced-motion. Prints {"ready": true}, then answers one JSON line per command
// on standard input:
//   set <key> <number>  -> {"sent": true} after storing the value and sending SettingChanged
//   reads               -> {"reads": ["ReadOne color-scheme", ...]}: what the app has read so far
//   quit
// Options: --color-scheme N and --reduced-motion N set the values at start (unset keys answer
// the portal's "not found" error); --legacy offers only the older Read, which wraps the value in
// a second variant, as version 1 of the interface does.

#include <gio/gio.h>

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/gobject_ptr.h"
#include "lib/testing/peer_tool.h"

namespace {

using brevora::GPtr;
using brevora::testing::answer;
using Json = nlohmann::json;

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

struct Portal {
  GDBusConnection* bus = nullptr;
  bool legacy = false;
  std::map<std::string, guint32> values;
  std::vector<std::string> reads;
};

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  const std::string name = method;
  if (name == "ReadAll" || (name == "ReadOne" && portal->legacy)) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such method");
    return;
  }
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  g_variant_get(params, "(&s&s)", &name_space, &key);
  portal->reads.push_back(name + " " + key);
  const auto found = portal->values.find(key);
  if (g_strcmp0(name_space, kAppearance) != 0 || found == portal->values.end()) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(found->second);
  if (name == "Read") {
    value = g_variant_new_variant(value);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GError**, gpointer data) {
  return g_variant_new_uint32(static_cast<Portal*>(data)->legacy ? 1 : 2);
}

}  // namespace

int main(int argc, char** argv) {
  Portal portal;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--legacy") {
      portal.legacy = true;
    } else if ((arg == "--color-scheme" || arg == "--reduced-motion") && i + 1 < argc) {
      portal.values[arg.substr(2)] = static_cast<guint32>(std::stoul(argv[++i]));
    } else {
      answer({{"error", "unknown argument " + arg}});
      return 2;
    }
  }
  const GPtr<GDBusConnection> conn = brevora::testing::session_bus();
  if (!conn) {
    return 1;
  }
  portal.bus = conn.get();
  static const GDBusInterfaceVTable vtable = {&on_call, &get_property, nullptr, {}};
  if (!brevora::testing::serve_object(conn.get(), kIntrospection, kPath, &vtable, &portal,
                                      "org.freedesktop.portal.Desktop")) {
    return 1;
  }
  brevora::testing::serve_commands([&portal](const std::string& command,
                                             const std::string& argument) -> Json {
    if (command == "reads") {
      return {{"reads", portal.reads}};
    }
    if (command != "set") {
      throw std::runtime_error("unknown command " + command);
    }
    const auto space = argument.find(' ');
    if (space == std::string::npos) {
      throw std::runtime_error("set needs a key and a number");
    }
    const std::string key = argument.substr(0, space);
    const auto value = static_cast<guint32>(std::stoul(argument.substr(space + 1)));
    portal.values[key] = value;
    GError* raw = nullptr;
    if (!g_dbus_connection_emit_signal(
            portal.bus, nullptr, kPath, kSettings, "SettingChanged",
            g_variant_new("(ssv)", kAppearance, key.c_str(), g_variant_new_uint32(value)), &raw)) {
      const brevora::GErrorPtr error{raw};
      throw std::runtime_error(error->message);
    }
    g_dbus_connection_flush_sync(portal.bus, nullptr, nullptr);
    return {{"sent", true}};
  });
  return 0;
}
