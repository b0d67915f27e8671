/*
 * Plays the desktop side of the tray protocol: it collects registrations and item signals in two
 * public lists and turns D-Bus replies into JSON that callers can compare. The constructor
 * connects, become_watcher() then makes registration possible, and a service string from `items`
 * is what read_item(), menu() and click() take. These build on each other, with split() giving the
 * address and call() making the round trip. Callbacks and waiting share one thread, so nothing
 * arrives unless the main context is being pumped.
 */
#pragma once
// A StatusNotifierWatcher and host for tests, on its own connection to the session bus: takes
// the watcher's name, records the items that register, reads an item's properties and drives
// its dbusmenu menu. Every call is asynchronous with the main context pumped meanwhile, so the
// item under test may live in the same process and thread.

#include <gio/gio.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace brevora::testing {

class SniPeer {
 public:
  using Json = nlohmann::json;

  // Does not throw when there is no bus: conn_ stays null and error() holds the reason, so check
  // become_watcher() before using the peer.
  SniPeer() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address != nullptr) {
      // A connection of its own, not the shared one from g_bus_get_sync(), gives the peer a
      // separate bus name and lets the destructor close it without cutting off the item under
      // test. The message bus flag makes GDBus say Hello, which is needed to get that name.
      conn_ = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      g_free(address);
    }
    if (conn_ == nullptr) {
      error_ = error != nullptr ? error->message : "no session bus";
      g_clear_error(&error);
      return;
    }
    // Filters on the interface alone, with sender and path left open, because the item's bus name
    // is not known yet. Signals from every item on the bus therefore land in one list.
    signal_id_ = g_dbus_connection_signal_subscribe(
        conn_, nullptr, "org.kde.StatusNotifierItem", nullptr, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant*,
           gpointer data) { static_cast<SniPeer*>(data)->signals.emplace_back(name); },
        this, nullptr);
  }

  ~SniPeer() {
    if (conn_ == nullptr) {
      return;
    }
    // Both callbacks carry `this`, so they are detached before the connection closes and the
    // object goes away.
    if (object_id_ != 0) {
      g_dbus_connection_unregister_object(conn_, object_id_);
    }
    g_dbus_connection_signal_unsubscribe(conn_, signal_id_);
    g_dbus_connection_close_sync(conn_, nullptr, nullptr);
    g_object_unref(conn_);
  }

  // GDBus holds the address of this object as callback data, so a copy would share the connection
  // and ids without receiving the callbacks.
  SniPeer(const SniPeer&) = delete;
  SniPeer& operator=(const SniPeer&) = delete;

  const std::string& error() const { return error_; }

  // Exports the watcher and takes its name; false (with error()) when that fails.
  bool become_watcher() {
    static const char* xml = R"XML(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
      <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
      <signal name="StatusNotifierHostRegistered"/>
    </interface></node>)XML";
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, &error);
    static const GDBusInterfaceVTable vtable{
        &SniPeer::on_watcher_call, &SniPeer::on_watcher_property, nullptr, {}};
    // The object is exported before the name is requested, so an item that reacts to the new owner
    // at once finds something to call. GDBus copies the vtable and takes its own reference to the
    // interface description, which is why the node can be released right after.
    object_id_ = g_dbus_connection_register_object(
        conn_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (object_id_ == 0) {
      return set_error(error);
    }
    // Flag 4 asks the bus not to queue this request. If another owner exists the answer is then
    // something other than 1, and the call fails at once instead of waiting for the name.
    auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u));
    if (!reply) {
      return false;
    }
    guint32 answer = 0;
    g_variant_get(*reply, "(u)", &answer);
    g_variant_unref(*reply);
    if (answer != 1) {
      error_ = "the watcher name is taken";
      return false;
    }
    return true;
  }

  // Registered items as "<bus name>" or "<bus name><object path>", in arrival order.
  std::vector<std::string> items;
  // Names of the item signals seen, in order.
  std::vector<std::string> signals;

  // Returns at once when an item has registered earlier; it waits for the list to be non-empty,
  // not for a further item.
  bool wait_for_item(int timeout_ms) {
    return pump_until([&] { return !items.empty(); }, timeout_ms);
  }

  // How well an ARGB pixmap stands out when a host draws it as it is over a panel of the given
  // grey (0 black, 1 white): the spread between the 10th and 90th percentile of the drawn
  // pixels' luminance, 0 when the icon cannot be seen at all.
  static double icon_contrast(const guint8* argb, gsize n, double panel) {
    std::vector<double> luma;
    luma.reserve(n / 4);
    // The bound drops an incomplete last pixel instead of reading past the buffer.
    for (gsize j = 0; j + 3 < n; j += 4) {
      const double a = argb[j] / 255.0;
      const double own =
          (0.2126 * argb[j + 1] + 0.7152 * argb[j + 2] + 0.0722 * argb[j + 3]) / 255.0;
      luma.push_back(own * a + panel * (1 - a));
    }
    if (luma.empty()) {
      return 0;
    }
    std::sort(luma.begin(), luma.end());
    return luma[luma.size() * 9 / 10] - luma[luma.size() / 10];
  }

  // Id, Title, tooltip text, Ayatana label, ItemIsMenu, Menu, the icon's geometry and contrast.
  std::optional<Json> read_item(const std::string& service) {
    const auto [bus, path] = split(service);
    auto reply = call(bus, path, "org.freedesktop.DBus.Properties", "GetAll",
                      g_variant_new("(s)", "org.kde.StatusNotifierItem"));
    if (!reply) {
      return std::nullopt;
    }
    GVariant* props = g_variant_get_child_value(*reply, 0);
    Json out = Json::object();
    GVariantIter iter;
    g_variant_iter_init(&iter, props);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // g_variant_iter_next() hands over a new reference to `value` on each turn, hence the unref at
    // the end of the body. The key is only borrowed from `props`.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      const std::string k(key);
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
          g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
        out[k] = g_variant_get_string(value, nullptr);
      } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        out[k] = g_variant_get_boolean(value) != FALSE;
      } else if (k == "ToolTip") {
        const gchar* title = nullptr;
        const gchar* body = nullptr;
        // The icon name and pixmaps are skipped. Both texts point into `value`, so they must be
        // copied into the JSON before it is released.
        g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, &body);
        out["ToolTip"] = {{"title", title}, {"description", body}};
      } else if (k == "IconPixmap") {
        Json icons = Json::array();
        for (gsize i = 0; i < g_variant_n_children(value); ++i) {
          gint32 w = 0;
          gint32 h = 0;
          GVariant* bytes = nullptr;
          g_variant_get_child(value, i, "(ii@ay)", &w, &h, &bytes);
          gsize n = 0;
          const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &n, 1));
          std::size_t opaque = 0;
          // The first byte of each four is alpha in ARGB order, so this counts the pixels that are
          // not fully transparent.
          for (gsize j = 0; j < n; j += 4) {
            opaque += data[j] != 0 ? 1 : 0;
          }
          icons.push_back({{"width", w},
                           {"height", h},
                           {"bytes", n},
                           {"pixelsWithAlpha", opaque},
                           {"contrastOnDark", icon_contrast(data, n, 0.0)},
                           {"contrastOnLight", icon_contrast(data, n, 1.0)}});
          g_variant_unref(bytes);
        }
        out["IconPixmap"] = icons;
      }
      g_variant_unref(value);
    }
    g_variant_unref(props);
    g_variant_unref(*reply);
    return out;
  }

  // The root menu's children: [{id, label, enabled, visible}].
  std::optional<Json> menu(const std::string& service) {
    auto item = read_item(service);
    if (!item || !item->contains("Menu")) {
      return std::nullopt;
    }
    const std::string menu_path = (*item)["Menu"];
    auto reply = call(split(service).first, menu_path, "com.canonical.dbusmenu", "GetLayout",
                      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!reply) {
      return std::nullopt;
    }
    // The reply is a revision number followed by the root node, and a node is id, properties,
    // children; hence child 1 and then child 2.
    GVariant* layout = g_variant_get_child_value(*reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    Json out = Json::array();
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      gint32 id = 0;
      GVariant* props = nullptr;
      g_variant_get(child, "(i@a{sv}av)", &id, &props, nullptr);
      // dbusmenu servers may omit properties that have their default value, so the entry starts
      // with those defaults and is overwritten only by what was sent.
      Json entry{{"id", id}, {"label", ""}, {"enabled", true}, {"visible", true}};
      const gchar* label = nullptr;
      if (g_variant_lookup(props, "label", "&s", &label)) {
        entry["label"] = label;
      }
      gboolean flag = TRUE;
      if (g_variant_lookup(props, "enabled", "b", &flag)) {
        entry["enabled"] = flag != FALSE;
      }
      if (g_variant_lookup(props, "visible", "b", &flag)) {
        entry["visible"] = flag != FALSE;
      }
      out.push_back(entry);
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(*reply);
    return out;
  }

  // Sends the dbusmenu "clicked" event to the item with this label.
  bool click(const std::string& service, const std::string& label) {
    auto items_now = menu(service);
    if (!items_now) {
      return false;
    }
    for (const auto& entry : *items_now) {
      if (entry["label"] == label) {
        const std::string menu_path = (*read_item(service))["Menu"];
        auto reply = call(split(service).first, menu_path, "com.canonical.dbusmenu", "Event",
                          g_variant_new("(isvu)", entry["id"].get<gint32>(), "clicked",
                                        g_variant_new_int32(0), 0u));
        if (reply) {
          g_variant_unref(*reply);
        }
        return reply.has_value();
      }
    }
    error_ = "no menu item labelled " + label;
    return false;
  }

  template <class Pred>
  static bool pump_until(Pred done, int timeout_ms) {
    // Widened before multiplying, as the monotonic clock counts microseconds: 5000 ms becomes
    // 5,000,000.
    const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
    while (!done()) {
      if (g_get_monotonic_time() > deadline) {
        return false;
      }
      // Does not block, so the deadline is checked even when no event arrives; the short sleep
      // keeps the loop from spinning.
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return true;
  }

 private:
  // Undoes the joined form kept in `items`: ":1.7/Foo" gives ":1.7" and "/Foo", while a bare bus
  // name gets the default object path.
  static std::pair<std::string, std::string> split(const std::string& service) {
    const auto slash = service.find('/');
    if (slash == std::string::npos) {
      return {service, "/StatusNotifierItem"};
    }
    return {service.substr(0, slash), service.substr(slash)};
  }

  // Takes ownership of `error` and frees it. The constant false lets a failing caller return this
  // call directly.
  bool set_error(GError* error) {
    error_ = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return false;
  }

  // Sends the request and pumps until the reply is in, so an item in this thread can answer it; a
  // synchronous call would block that item. Floating `args` are consumed, and the caller must
  // unref a returned reply.
  std::optional<GVariant*> call(const std::string& bus, const std::string& path, const char* iface,
                                const char* method, GVariant* args) {
    struct Pending {
      bool done = false;
      GVariant* reply = nullptr;
      GError* error = nullptr;
    } pending;
    // The call's own limit of 5 s is shorter than the 10 s pump below. A silent peer thus normally
    // ends in the callback with a timeout error while `pending`, which lives on this stack frame,
    // still exists.
    g_dbus_connection_call(
        conn_, bus.c_str(), path.c_str(), iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &p->error);
          p->done = true;
        },
        &pending);
    pump_until([&] { return pending.done; }, 10000);
    if (pending.reply == nullptr) {
      set_error(pending.error);
      return std::nullopt;
    }
    return pending.reply;
  }

  static void on_watcher_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                              const gchar* method, GVariant* params,
                              GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<SniPeer*>(data);
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      const std::string s(service);
      // An item may register with only an object path, in which case the sender's unique name is
      // put in front: "/Foo" from ":1.7" is stored as ":1.7/Foo". Repeated registrations are kept
      // as separate entries.
      self->items.push_back(s.front() == '/' ? std::string(sender) + s : s);
    }
    // Host registrations get the same empty reply but are not recorded.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar* name, GError**, gpointer data) {
    auto* self = static_cast<SniPeer*>(data);
    const std::string_view n(name);
    if (n == "RegisteredStatusNotifierItems") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
      for (const auto& item : self->items) {
        g_variant_builder_add(&b, "s", item.c_str());
      }
      return g_variant_builder_end(&b);
    }
    if (n == "IsStatusNotifierHostRegistered") {
      // Claims a host from the start, because this peer acts as both watcher and host.
      return g_variant_new_boolean(TRUE);
    }
    // The remaining declared property is ProtocolVersion.
    return g_variant_new_int32(0);
  }

  GDBusConnection* conn_ = nullptr;
  guint object_id_ = 0;
  guint signal_id_ = 0;
  // Text of the latest recorded failure; later successes do not clear it.
  std::string error_;
};

}  // namespace brevora::testing
