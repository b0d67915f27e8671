/*
 * Shows the program's icon in the desktop's tray over D-Bus. build_sni_tray creates a SniTray,
 * whose start() exports the item, builds the menu, takes a bus name and watches for the
 * StatusNotifierWatcher; on_watcher_appeared then registers that name. Hosts read the item's
 * values through property(), while set_tooltip and set_title store a value and emit a signal. Menu
 * clicks return through on_item_activated to the caller's events. The timer, name watch, exported
 * object and menu handlers hold raw pointers into the tray, so the destructor takes them down
 * first.
 */
#include "tray/sni_tray.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "brevora/build_config.h"
#include "lib/gobject_ptr.h"
#include "lib/log.h"
#include "lib/main_thread.h"

namespace brevora::tray {
namespace {

// GDBus answers calls from this description. A property has to appear both here and in property(),
// with the same type, or reading it fails.
constexpr const char* kIntrospection = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <property name="XAyatanaOrderingIndex" type="u" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)XML";

// The element type is given explicitly because an empty array has no child to infer it from. The
// result is a floating reference that the receiving call takes over.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// One tray item, made in two steps: the constructor only prepares values, and start() does the bus
// work that can fail. set_tooltip and set_title emit on conn_, so they need a start() that
// succeeded.
class SniTray final : public TrayIcon {
 public:
  // The bitmap's address, not its content, decides whether this is the program's own icon. Only
  // that icon, used as a template, gets a themed name; for others IconName stays empty and hosts
  // have just the pixmap.
  SniTray(const TrayIconOptions& options, TrayIconEvents events)
      : id_(options.id),
        tooltip_(options.tooltip),
        item_is_menu_(options.menu_on_left_click),
        pixmaps_(pixmaps_for(options)),
        icon_name_(options.icon_is_template && options.icon == &tray_icon_rgba()
                       ? themed_icon_name(config::kIdentifier, data_dirs())
                       : std::string()),
        events_(std::move(events)) {}

  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  // Also runs after a start() that stopped halfway, so each step checks whether its handle was
  // ever set.
  ~SniTray() override {
    // Ends a registration still waiting for its reply. on_registered may run after this object is
    // gone, which is why it gets no pointer to it.
    g_cancellable_cancel(cancellable_.get());
    if (host_timer_ != 0) {
      g_source_remove(host_timer_);
    }
    if (watch_id_ != 0) {
      g_bus_unwatch_name(watch_id_);
    }
    // The item pointers are borrowed from root_, so the handlers come off before root_ is released
    // below.
    for (auto& binding : bindings_) {
      g_signal_handler_disconnect(binding.item, binding.handler);
    }
    server_.reset();
    root_.reset();
    if (conn_) {
      // The export carries this object as its user data; without unregistering, a later property
      // read would reach freed memory.
      if (object_id_ != 0) {
        g_dbus_connection_unregister_object(conn_.get(), object_id_);
      }
      // Nonempty only if start() became the name's owner. The call has no callback, so the
      // destructor does not wait for an answer.
      if (!bus_name_.empty()) {
        g_dbus_connection_call(conn_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ReleaseName",
                               g_variant_new("(s)", bus_name_.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      }
    }
  }

  // The order matters: the object and its menu are in place before the name is taken, and the name
  // before the watch begins, so a watcher told about the item can read all of it at once. The bus
  // calls up to the name request block the caller.
  Result<void> start(const TrayIconOptions& options) {
    // Shared by the calls below. GLib wants it null on entry, which holds because each failure
    // returns at once.
    GError* raw = nullptr;
    conn_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!conn_) {
      return fail_with("Could not connect to the session bus: ", raw);
    }
    // Needed only during this function; the registration keeps its own reference to the interface
    // description.
    GOwned<GDBusNodeInfo, g_dbus_node_info_unref> node(
        g_dbus_node_info_new_for_xml(kIntrospection, &raw));
    if (!node) {
      return fail_with("Could not describe the tray item: ", raw);
    }
    // The setter slot is null because each property in the description is read-only.
    static const GDBusInterfaceVTable vtable{
        &SniTray::on_method_call, &SniTray::on_get_property, nullptr, {}};
    object_id_ = g_dbus_connection_register_object(conn_.get(), kSniItemPath, node->interfaces[0],
                                                   &vtable, this, nullptr, &raw);
    if (object_id_ == 0) {
      return fail_with("Could not export the tray item: ", raw);
    }

    build_menu(options);

    // The suffix is fixed, so the name is unique per process, not per item. A second item alive in
    // the same process shares the session connection, gets the answer "already owner" (4) instead
    // of 1, and fails to start.
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    GVariant* reply = g_dbus_connection_call_sync(
        conn_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), 4u /* DO_NOT_QUEUE */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
    if (reply == nullptr) {
      return fail_with("Could not take the tray item's bus name: ", raw);
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != 1 /* PRIMARY_OWNER */) {
      return fail("Could not take the tray item's bus name: " + name + " is already owned");
    }
    // Stored only after ownership is confirmed, since the destructor releases whatever name is
    // here. The timer and the watch below both report from the main loop, so neither callback runs
    // before this function has returned.
    bus_name_ = name;

    // Until a watcher shows up, nothing displays the item.
    host_timer_ =
        g_timeout_add(static_cast<guint>(options.host_wait.count()), &SniTray::on_no_host, this);
    // Registers now if a watcher is there, and again whenever one (re)appears.
    watch_id_ =
        g_bus_watch_name_on_connection(conn_.get(), kSniWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       &SniTray::on_watcher_appeared, nullptr, this, nullptr);
    return {};
  }

  // NewToolTip carries no value: hosts respond by reading ToolTip again, so the new text has to be
  // stored before the signal goes out.
  void set_tooltip(std::string_view text) override {
    tooltip_ = text;
    emit("NewToolTip", nullptr);
  }

  // This signal carries the label itself, and the stored copy answers hosts that read
  // XAyatanaLabel later. The empty second string matches the XAyatanaLabelGuide property.
  void set_title(std::string_view text) override {
    title_ = text;
    emit("XAyatanaNewLabel", g_variant_new("(ss)", title_.c_str(), ""));
  }

 private:
  // The user data of one menu item's handler, leading from a click back to the tray and the
  // entry's id. item is not owned; root_ keeps it alive.
  struct Binding {
    SniTray* self;
    std::string id;
    DbusmenuMenuitem* item;
    gulong handler;
  };

  // Takes over raw. The message is copied into the result before the error is released, and a null
  // raw gives "unknown error".
  static Result<void> fail_with(const std::string& prefix, GError* raw) {
    const GErrorPtr error(raw);
    return fail(prefix + (error ? error->message : "unknown error"));
  }

  void build_menu(const TrayIconOptions& options) {
    root_.reset(dbusmenu_menuitem_new());
    // Reserving the full count keeps push_back from moving the bindings. Their addresses are
    // handed out below, so nothing may be added to this vector later.
    bindings_.reserve(options.items->size());
    for (const auto& entry : *options.items) {
      DbusmenuMenuitem* item = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                     std::string(entry.label).c_str());
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
      dbusmenu_menuitem_child_append(root_.get(), item);
      g_object_unref(item);  // the root holds it now
      bindings_.push_back(Binding{this, std::string(entry.id), item, 0});
    }
    // Bindings are stable now (no more reallocation), so their addresses can be user data.
    for (auto& binding : bindings_) {
      // The handler id is kept so that the destructor can disconnect exactly this connection.
      binding.handler = g_signal_connect(binding.item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                         G_CALLBACK(&SniTray::on_item_activated), &binding);
    }
    // The menu is served at its own path, the same one the Menu property gives to hosts.
    server_.reset(dbusmenu_server_new(kSniMenuPath));
    dbusmenu_server_set_root(server_.get(), root_.get());
  }

  // args may be null for a signal without arguments; a floating value is consumed by the call. A
  // failure is only logged, because the stored value can still be read as a property.
  void emit(const char* signal, GVariant* args) {
    GError* raw = nullptr;
    if (!g_dbus_connection_emit_signal(conn_.get(), nullptr, kSniItemPath, kSniItemInterface,
                                       signal, args, &raw)) {
      const GErrorPtr error(raw);
      log_line(std::string("tray: could not announce ") + signal + ": " +
               (error ? error->message : "unknown error"));
    }
  }

  // Returns a new value for each read, or null for an unknown name, which on_get_property turns
  // into a D-Bus error.
  GVariant* property(const gchar* name) const {
    const std::string_view n(name);
    if (n == "Category") {
      return g_variant_new_string("ApplicationStatus");
    }
    if (n == "Id") {
      return g_variant_new_string(id_.c_str());
    }
    // Always the product name. Text given to set_title is published as XAyatanaLabel instead.
    if (n == "Title") {
      return g_variant_new_string(config::kProductName);
    }
    if (n == "Status") {
      return g_variant_new_string("Active");
    }
    if (n == "WindowId") {
      return g_variant_new_int32(0);
    }
    if (n == "IconName") {
      return g_variant_new_string(icon_name_.c_str());
    }
    if (n == "IconThemePath" || n == "OverlayIconName" || n == "AttentionIconName" ||
        n == "AttentionMovieName" || n == "XAyatanaLabelGuide") {
      return g_variant_new_string("");
    }
    if (n == "IconPixmap") {
      return icon_pixmap();
    }
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") {
      return empty_pixmaps();
    }
    if (n == "ToolTip") {
      // The four parts are icon name, icon pixmaps, title and description; the tooltip text goes
      // in as the title.
      return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), tooltip_.c_str(), "");
    }
    if (n == "ItemIsMenu") {
      return g_variant_new_boolean(item_is_menu_ ? TRUE : FALSE);
    }
    if (n == "Menu") {
      return g_variant_new_object_path(kSniMenuPath);
    }
    if (n == "XAyatanaLabel") {
      return g_variant_new_string(title_.c_str());
    }
    if (n == "XAyatanaOrderingIndex") {
      return g_variant_new_uint32(0);
    }
    return nullptr;
  }

  // Packs each stored bitmap as width, height and bytes. The size is passed twice because the
  // icons are square.
  GVariant* icon_pixmap() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& [size, pixels] : pixmaps_) {
      // Copies the pixels, so the reply does not depend on pixmaps_ staying alive. The @ in the
      // format below lets the builder take over this floating value.
      GVariant* bytes =
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixels.data(), pixels.size(), 1);
      g_variant_builder_add(&builder, "(ii@ay)", size, size, bytes);
    }
    return g_variant_builder_end(&builder);
  }

  // Where icon themes live: the user's data folder first, then the system's.
  static std::vector<std::filesystem::path> data_dirs() {
    std::vector<std::filesystem::path> dirs{g_get_user_data_dir()};
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
      dirs.emplace_back(*dir);
    }
    return dirs;
  }

  // Hosts draw a pixmap as it is (a template would vanish on a dark panel) and pick the size
  // nearest their own: the app's icon comes drawn at every size a panel may ask, also at twice
  // the pixels on a high-density screen; another bitmap goes as given.
  static std::vector<std::pair<int, std::vector<std::uint8_t>>> pixmaps_for(
      const TrayIconOptions& options) {
    std::vector<std::pair<int, std::vector<std::uint8_t>>> out;
    // The same test as for icon_name_ in the constructor; the two have to stay in step, or the
    // themed name and the pixmaps could show different icons.
    if (options.icon_is_template && options.icon == &tray_icon_rgba()) {
      for (const int size : kStatusPixmapSizes) {
        out.emplace_back(size, status_pixmap(size));
      }
      return out;
    }
    // Only a template is recolored by light_on_dark; a bitmap with its own colors keeps them.
    const IconBitmap argb = to_argb_network_order(
        options.icon_is_template ? light_on_dark(*options.icon) : *options.icon);
    out.emplace_back(kIconSize, std::vector<std::uint8_t>(argb.begin(), argb.end()));
    return out;
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError** error, gpointer data) {
    GVariant* value = nullptr;
    guarded("tray property", [&] { value = static_cast<SniTray*>(data)->property(name); });
    // GDBus expects either a value or an error, so a lookup that yielded nothing must set one.
    if (value == nullptr) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    }
    return value;
  }

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    // The icon itself has no click action: hosts open the menu (ItemIsMenu), only items act.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static void on_item_activated(DbusmenuMenuitem*, guint, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    guarded("tray menu", [binding] { binding->self->events_.on_menu(binding->id); });
  }

  static gboolean on_no_host(gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    // Returning G_SOURCE_REMOVE ends this timer. Clearing the id first keeps the destructor and
    // on_watcher_appeared from removing a source that no longer exists.
    self->host_timer_ = 0;
    guarded("tray host wait", [self] {
      if (self->events_.on_no_host) {
        self->events_.on_no_host();
      }
    });
    return G_SOURCE_REMOVE;
  }

  static void on_watcher_appeared(GDBusConnection* conn, const gchar*, const gchar*,
                                  gpointer data) {
    auto* self = static_cast<SniTray*>(data);
    // A watcher arrived in time, so on_no_host must not fire. If the timer has already run, the id
    // is 0 and registration goes ahead all the same.
    if (self->host_timer_ != 0) {
      g_source_remove(self->host_timer_);
      self->host_timer_ = 0;
    }
    // Sent without blocking. Each new watcher needs its own registration, because a restarted one
    // knows nothing of earlier items.
    g_dbus_connection_call(
        conn, kSniWatcherName, kSniWatcherPath, kSniWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", self->bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        self->cancellable_.get(), &SniTray::on_registered, nullptr);
  }

  // Only releases the reply or logs the refusal. Cancellation is expected when the tray is
  // destroyed and is not logged.
  static void on_registered(GObject* source, GAsyncResult* result, gpointer) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    const GErrorPtr error(raw);
    if (reply != nullptr) {
      g_variant_unref(reply);
    } else if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      log_line(std::string("tray: the status-notifier watcher refused the item: ") +
               error->message);
    }
  }

  std::string id_;
  std::string tooltip_;
  std::string title_;
  bool item_is_menu_;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> pixmaps_;
  // Empty unless the program's own icon is used as a template.
  std::string icon_name_;
  TrayIconEvents events_;
  // 0 when no wait is pending: before start(), after the timeout, or once a watcher has appeared.
  guint host_timer_ = 0;

  GPtr<GDBusConnection> conn_;
  // Tied to the registration call alone; the other bus calls do not use it.
  GPtr<GCancellable> cancellable_{g_cancellable_new()};
  guint object_id_ = 0;
  guint watch_id_ = 0;
  std::string bus_name_;
  GPtr<DbusmenuMenuitem> root_;
  GPtr<DbusmenuServer> server_;
  std::vector<Binding> bindings_;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> build_sni_tray(const TrayIconOptions& options,
                                                 TrayIconEvents events) {
  // On failure the unique_ptr destroys the half-started tray, and the destructor undoes whatever
  // start() had set up.
  auto tray = std::make_unique<SniTray>(options, std::move(events));
  if (auto started = tray->start(options); !started) {
    return fail("Could not build the tray icon: " + started.error());
  }
  return std::unique_ptr<TrayIcon>(std::move(tray));
}

}  // namespace brevora::tray
