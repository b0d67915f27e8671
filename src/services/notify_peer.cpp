// A desktop notification server for end-to-end tests. Takes org.freedesktop.Notifications on the
// session bus named by DBUS_SESSION_BUS_ADDRESS, prints {"ready": true}, then one JSON line per
// notification it is asked to show: {"summary": "...", "body": "..."}. Ends when standard input
// closes. Exits with 1 (after an {"error": ...} line) when the name cannot be taken.

#include <gio/gio.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using Json = nlohmann::json;

// GDBus checks incoming calls against this description, so on_call sees only these four methods
// with these argument types. The order of Notify's arguments matters, since the handler reads them
// by position.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities">
      <arg type="as" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" direction="in"/>
    </method>
  </interface>
</node>)XML";

// std::endl flushes, so a test reading through a pipe gets each line at once and not when a buffer
// fills.
void answer(const Json& j) { std::cout << j.dump() << std::endl; }

// Ids start at 1 because the notification protocol does not allow 0 as an id.
struct Server {
  guint next_id = 1;
};

// Answers each method call. Whatever is not one of the three named methods is Notify, the only
// other one declared. Each path has to return a value, or the caller would wait until its timeout.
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
    // Without "actions" in the list, notification_actions() gives no actions for this server, and
    // body markup counts as unsupported too.
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(^as)", const_cast<gchar**>(caps)));
    return;
  }
  if (name == "CloseNotification") {
    // Null stands for an empty reply, as this method returns nothing.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  const gchar* summary = nullptr;
  const gchar* body = nullptr;
  // Arguments 3 and 4 are the summary and the body. "&s" borrows the text from params without
  // copying, so neither pointer is freed here.
  g_variant_get_child(params, 3, "&s", &summary);
  g_variant_get_child(params, 4, "&s", &body);
  answer({{"summary", summary}, {"body", body}});
  // The line is printed before this reply, so it is already out when the sender's call returns.
  // Each call gets a new id, even one that asks to replace an earlier notification.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", server->next_id++));
}

// The deleters let unique_ptr release each GLib type with its own unref function on every way out
// of main.
struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* p) const noexcept { g_dbus_node_info_unref(p); }
};
struct ObjectUnref {
  void operator()(gpointer p) const noexcept { g_object_unref(p); }
};
struct LoopUnref {
  void operator()(GMainLoop* p) const noexcept { g_main_loop_unref(p); }
};
struct ChannelUnref {
  void operator()(GIOChannel* p) const noexcept { g_io_channel_unref(p); }
};

}  // namespace

int main() {
  GError* raw_error = nullptr;
  std::unique_ptr<GDBusConnection, ObjectUnref> conn{
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error)};
  if (!conn) {
    answer({{"error", raw_error ? raw_error->message : "no session bus"}});
    g_clear_error(&raw_error);
    return 1;
  }
  const std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> info{
      g_dbus_node_info_new_for_xml(kIntrospection, nullptr)};
  // Handed to the connection as a plain pointer, so it has to live as long as calls may arrive,
  // which is until main ends.
  Server server;
  static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
  // The object is registered before the name is requested, so a client that finds the name also
  // finds the object. A return of 0 means failure.
  if (g_dbus_connection_register_object(conn.get(), "/org/freedesktop/Notifications",
                                        info->interfaces[0], &vtable, &server, nullptr,
                                        &raw_error) == 0) {
    answer({{"error", raw_error->message}});
    g_clear_error(&raw_error);
    return 1;
  }
  // With DO_NOT_QUEUE, a name that is already held gives an immediate refusal; otherwise the
  // request would wait in line behind the owner. That refusal is still a successful call, hence
  // the separate check of the result code.
  GVariant* reply = g_dbus_connection_call_sync(
      conn.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName",
      g_variant_new("(su)", "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error);
  if (reply == nullptr) {
    answer({{"error", raw_error->message}});
    g_clear_error(&raw_error);
    return 1;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  if (result != 1) {  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
    answer({{"error", "org.freedesktop.Notifications is taken"}});
    return 1;
  }
  answer({{"ready", true}});

  const std::unique_ptr<GMainLoop, LoopUnref> loop{g_main_loop_new(nullptr, FALSE)};
  const std::unique_ptr<GIOChannel, ChannelUnref> in{g_io_channel_unix_new(0)};
  // Standard input serves only as a sign of life from the parent process: lines are read and
  // thrown away, and the end of input stops the loop.
  g_io_add_watch(
      in.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
        gchar* line = nullptr;
        // The data has to be read even though it is unused, or the watch would keep firing for the
        // same bytes.
        const GIOStatus status = g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr);
        g_free(line);
        if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      loop.get());
  // Method calls are handled from here on this same thread, so next_id needs no lock.
  g_main_loop_run(loop.get());
  return 0;
}
