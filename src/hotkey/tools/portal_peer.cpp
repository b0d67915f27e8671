// A stand-in desktop portal for end-to-end tests and bench/: owns org.freedesktop.portal.Desktop
// on the session bus with the GlobalShortcuts interface (and the host registry), records what the
// app asks for, and emits Activated on command. Answers one JSON line per command on standard
// input:
//   wait-bind [ms]    -> {"app_id", "session", "shortcuts": [{id, description, preferred_trigger}]}
//                        once the app has asked for its shortcuts
//   activate [token]  -> {"sentMs": <wall-clock ms>} after sending Activated (with the activation
//                        token when one is given) and then Deactivated
//   close             -> {"ok": true} after the session's Closed: the portal ended the session
//   unbind            -> {"ok": true} after ShortcutsChanged with no shortcut left bound
//   quit
// With --decline the user "declines": BindShortcuts answers response 1. Failures answer
// {"error": "..."}.

#include <gio/gio.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/gobject_ptr.h"
#include "lib/testing/peer_tool.h"

namespace {

using brevora::GOwned;
using brevora::GPtr;
using brevora::GVariantPtr;
using Json = nlohmann::json;
using GVariantIterPtr = GOwned<GVariantIter, g_variant_iter_free>;

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";

// The signatures here must agree with the variants built below: both portal methods reply with one
// object path, "(o)", and Register replies with nothing.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/><arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
  </interface>
</node>)xml";

// The state shared by the two sides: on_call fills it from the app's D-Bus calls, and handle reads
// it to answer commands and address signals. It holds one session; a new CreateSession replaces
// the last.
struct Portal {
  // Borrowed; main keeps the owning reference.
  GDBusConnection* bus = nullptr;
  bool decline = false;
  std::string app_id;
  std::string client;  // the unique name of the app that opened the session
  std::string session;
  Json shortcuts = Json::array();
  // Set by BindShortcuts for the current session and cleared by close and unbind. It is also set
  // when the bind is declined, so activate checks decline as well.
  bool bound = false;
};

// For kind "request", sender ":1.42" and token "t1" this gives kPath followed by
// "/request/1_42/t1", the same rule the app uses to know where to listen.
std::string object_path(const char* kind, const char* sender, const std::string& token) {
  std::string name(sender[0] == ':' ? sender + 1 : sender);
  std::replace(name.begin(), name.end(), '.', '_');
  return std::string(kPath) + "/" + kind + "/" + name + "/" + token;
}

// A missing key and a value of another type both give an empty string. The result is a copy, so it
// may outlive the dictionary.
std::string lookup_string(GVariant* dict, const char* key) {
  const char* value = nullptr;
  return g_variant_lookup(dict, key, "&s", &value) ? value : "";
}

// Owns everything the delayed signal needs except the bus, since the call that queued it has
// returned by then.
struct PendingResponse {
  GDBusConnection* bus;
  std::string destination;
  std::string path;
  GVariantPtr parameters;
};

// Answers after the method's reply has gone out, as a portal that asks the user does.
void respond_later(Portal& portal, const std::string& destination, const std::string& path,
                   GVariant* parameters) {
  // Sinks the floating reference of a fresh variant, so GVariantPtr has one real reference to
  // release.
  auto* pending = new PendingResponse{portal.bus, destination, path,
                                      GVariantPtr{g_variant_ref_sink(parameters)}};
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        const auto* p = static_cast<const PendingResponse*>(data);
        g_dbus_connection_emit_signal(p->bus, p->destination.c_str(), p->path.c_str(),
                                      "org.freedesktop.portal.Request", "Response",
                                      p->parameters.get(), nullptr);
        // Sends once; removing the source runs the destroy callback, which frees the pending
        // response.
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<PendingResponse*>(data); });
}

// Each path answers the invocation exactly once. For the two portal methods that reply carries
// only the request's path; the outcome follows as a Response signal on that path.
void on_call(GDBusConnection*, const char* sender, const char*, const char* interface,
             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
             gpointer data) {
  auto& portal = *static_cast<Portal*>(data);
  if (std::string(interface) == "org.freedesktop.host.portal.Registry") {
    const char* app_id = nullptr;
    // The null pointer skips the options, so there is no reference to release for them.
    g_variant_get(parameters, "(&s@a{sv})", &app_id, nullptr);
    portal.app_id = app_id;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  const std::string name(method);
  if (name == "CreateSession") {
    const GVariantPtr options{g_variant_get_child_value(parameters, 0)};
    // Built from the token the app chose, so the Response arrives at a path it could subscribe to
    // beforehand.
    const std::string request =
        object_path("request", sender, lookup_string(options.get(), "handle_token"));
    portal.session =
        object_path("session", sender, lookup_string(options.get(), "session_handle_token"));
    // Later signals go to this name alone rather than to every client on the bus.
    portal.client = sender;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle",
                          g_variant_new_string(portal.session.c_str()));
    respond_later(portal, sender, request, g_variant_new("(ua{sv})", 0U, &results));
    return;
  }
  if (name == "BindShortcuts") {
    const char* session = nullptr;
    GVariantIter* raw_list = nullptr;
    const char* parent = nullptr;
    GVariant* raw_options = nullptr;
    // "&" borrows from parameters, but the array comes back as a new iterator and "@" as a new
    // reference; the two owners below release them.
    g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", &session, &raw_list, &parent, &raw_options);
    const GVariantIterPtr list{raw_list};
    const GVariantPtr options{raw_options};
    // Each bind replaces the recorded list rather than adding to it.
    portal.shortcuts = Json::array();
    const char* id = nullptr;
    GVariant* raw_props = nullptr;
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
    while (g_variant_iter_next(list.get(), "(&s@a{sv})", &id, &raw_props)) {
      // Each turn hands out a new reference to the properties, released at the end of that turn.
      const GVariantPtr owned{raw_props};
      GVariant* props = owned.get();
      portal.shortcuts.push_back(
          {{"id", id},
           {"description", lookup_string(props, "description")},
           {"preferred_trigger", lookup_string(props, "preferred_trigger")}});
      GVariantBuilder given;
      g_variant_builder_init(&given, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&given, "{sv}", "description",
                            g_variant_new_string(lookup_string(props, "description").c_str()));
      // A fixed text, whatever trigger the app preferred.
      g_variant_builder_add(&given, "{sv}", "trigger_description",
                            g_variant_new_string("Ctrl+Shift+Space"));
      // Adding the entry consumes the given builder, so it needs no clearing.
      g_variant_builder_add(&bound, "(sa{sv})", id, &given);
    }
    const std::string request =
        object_path("request", sender, lookup_string(options.get(), "handle_token"));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // A declined bind answers with code 1 and empty results. The list built so far then goes
    // unused and has to be cleared, whereas ending the builder hands its contents to the results.
    if (!portal.decline) {
      g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
    } else {
      g_variant_builder_clear(&bound);
    }
    respond_later(portal, sender, request,
                  g_variant_new("(ua{sv})", portal.decline ? 1U : 0U, &results));
    // A bind naming another session than the latest one leaves nothing bound.
    portal.bound = session == portal.session;
    return;
  }
  // An unanswered call would leave its caller waiting for the timeout, so this one gets an error.
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                             method);
}

// Answers 1 without looking at the property name; version is the only property declared.
GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
                 gpointer) {
  return g_variant_new_uint32(1);
}

// Emits Activated or Deactivated, which share one signature. The activation_token entry is left
// out, not sent empty, when there is no token.
void emit(Portal& portal, const char* signal, const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  if (!token.empty()) {
    g_variant_builder_add(&options, "{sv}", "activation_token",
                          g_variant_new_string(token.c_str()));
  }
  // Microseconds to milliseconds, the unit the timestamp argument is sent in.
  const auto ms = static_cast<guint64>(g_get_real_time() / 1000);
  g_dbus_connection_emit_signal(
      portal.bus, portal.client.c_str(), kPath, kShortcuts, signal,
      g_variant_new("(osta{sv})", portal.session.c_str(), "quick-add", ms, &options), nullptr);
}

// Runs one command and returns its JSON answer; failures come back as an "error" object, not as an
// exit.
Json handle(Portal& portal, const std::string& cmd, const std::string& rest) {
  if (cmd == "wait-bind") {
    // The monotonic clock counts microseconds, so the default of 10000 ms becomes 10,000,000.
    const gint64 deadline =
        g_get_monotonic_time() + gint64{rest.empty() ? 10000 : std::stoi(rest)} * 1000;
    // Runs the default main context itself, without blocking, and sleeps 2 ms between turns so the
    // deadline is still noticed when nothing arrives.
    while (portal.shortcuts.empty() && g_get_monotonic_time() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(2000);
    }
    if (portal.shortcuts.empty()) {
      return {{"error", "no BindShortcuts call"}};
    }
    return {
        {"app_id", portal.app_id}, {"session", portal.session}, {"shortcuts", portal.shortcuts}};
  }
  if (cmd == "activate") {
    if (!portal.bound || portal.decline) {
      return {{"error", "no bound shortcut"}};
    }
    // Read before the signal is sent, so a latency measured from it includes the sending; the
    // division keeps fractions of a millisecond.
    const double sent = static_cast<double>(g_get_real_time()) / 1000.0;
    emit(portal, "Activated", rest);
    emit(portal, "Deactivated", "");
    // Emitting only queues the messages; the flush pushes them out before the command is answered.
    g_dbus_connection_flush_sync(portal.bus, nullptr, nullptr);
    return {{"sentMs", sent}};
  }
  if (cmd == "close" || cmd == "unbind") {
    if (!portal.bound) {
      return {{"error", "no bound shortcut"}};
    }
    if (cmd == "close") {
      // Closed is sent from the session's own path, while the shortcut signals come from kPath.
      g_dbus_connection_emit_signal(
          portal.bus, portal.client.c_str(), portal.session.c_str(),
          "org.freedesktop.portal.Session", "Closed",
          g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
          nullptr);
    } else {
      g_dbus_connection_emit_signal(
          portal.bus, portal.client.c_str(), kPath, kShortcuts, "ShortcutsChanged",
          g_variant_new("(o@a(sa{sv}))", portal.session.c_str(),
                        g_variant_new_array(G_VARIANT_TYPE("(sa{sv})"), nullptr, 0)),
          nullptr);
    }
    // The recorded shortcuts stay, so a later wait-bind still answers at once with them, but
    // activate fails until the app binds again.
    portal.bound = false;
    g_dbus_connection_flush_sync(portal.bus, nullptr, nullptr);
    return {{"ok", true}};
  }
  return {{"error", "unknown command: " + cmd}};
}

}  // namespace

int main(int argc, char** argv) {
  // Lives on main's stack for the whole run, because the D-Bus callbacks and the command handler
  // both work through its address.
  Portal portal;
  portal.decline = argc > 1 && std::string(argv[1]) == "--decline";
  const GPtr<GDBusConnection> bus = brevora::testing::session_bus();
  if (!bus) {
    return 1;
  }
  portal.bus = bus.get();
  const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  // The object is served before commands are read, so wait-bind has something for the app to call.
  if (!brevora::testing::serve_object(portal.bus, kIntrospection, kPath, &vtable, &portal,
                                      "org.freedesktop.portal.Desktop")) {
    return 1;
  }
  brevora::testing::serve_commands([&portal](const std::string& cmd, const std::string& rest) {
    return handle(portal, cmd, rest);
  });
  return 0;
}
