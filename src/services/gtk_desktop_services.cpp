/*
 * Opens links, fills the clipboard and shows notifications through GTK, GIO and the session bus.
 * For a notification, the server's capabilities decide how the body is escaped and which actions
 * are offered, and the id it returns is stored with the target. A later ActionInvoked signal looks
 * that id up and passes the target to the handler. Notifications may be sent from any thread while
 * signals arrive on the subscribing one, so the stored targets and the cached capabilities each
 * have a mutex.
 */
#include "services/gtk_desktop_services.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brevora/build_config.h"
#include "lib/gobject_ptr.h"
#include "services/notification_actions.h"

namespace brevora::services {

namespace {

// Serves as both the bus name and the interface name in the calls below.
constexpr const char* kNotifyName = "org.freedesktop.Notifications";
constexpr const char* kNotifyPath = "/org/freedesktop/Notifications";
constexpr int kProbeTimeoutMs = 2000;
constexpr int kNotifyTimeoutMs = 5000;

std::string message_of(GError* e) { return e != nullptr ? e->message : "unknown error"; }

// The opener command of BREVORA_OPENER split like a shell would (never run by one), with the
// URL as its last argument.
Result<void> spawn_opener(const char* command, const std::string& url) {
  // For example, a command of: viewer --title "my page" gives three arguments, the URL becomes the
  // fourth, and a null pointer ends the list.
  gchar** parsed = nullptr;
  GError* raw = nullptr;
  if (!g_shell_parse_argv(command, nullptr, &parsed, &raw)) {
    const GErrorPtr error(raw);
    return fail(std::string("BREVORA_OPENER: ") + message_of(error.get()));
  }
  // Frees the parsed strings on return. argv only borrows them, so this must stay alive until the
  // spawn call is done.
  const GStrvPtr owned(parsed);
  std::vector<gchar*> argv;
  for (gchar** p = parsed; *p != nullptr; ++p) {
    argv.push_back(*p);
  }
  argv.push_back(const_cast<gchar*>(url.c_str()));
  argv.push_back(nullptr);
  // Success means the program was started; its exit status is not looked at.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &raw)) {
    const GErrorPtr error(raw);
    return fail(message_of(error.get()));
  }
  return {};
}

// On success the caller owns one reference to the connection and must release it, as the callers
// do with a GPtr.
Result<GDBusConnection*> session_bus() {
  GError* raw = nullptr;
  // The shared connection: cached by GIO for the whole process.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  if (bus == nullptr) {
    const GErrorPtr error(raw);
    return fail(message_of(error.get()));
  }
  return bus;
}

// What the server advertises; none when it did not answer.
std::optional<ServerCapabilities> ask_capabilities(GDBusConnection* bus) {
  GError* raw = nullptr;
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus, kNotifyName, kNotifyPath, kNotifyName, "GetCapabilities", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &raw));
  const GErrorPtr error(raw);
  if (reply == nullptr) {
    return std::nullopt;
  }
  // This format allocates only the array, while the strings stay inside reply. Hence g_free rather
  // than a string-vector free, and reply must outlive the loop that copies them.
  const gchar** raw_caps = nullptr;
  g_variant_get(reply.get(), "(^a&s)", &raw_caps);
  const GOwned<const gchar*, g_free> caps(raw_caps);
  std::vector<std::string> advertised;
  for (const gchar* const* cap = caps.get(); *cap != nullptr; ++cap) {
    advertised.emplace_back(*cap);
  }
  return capabilities_from(advertised);
}

// With an empty handler no signals are subscribed to. Otherwise the subscriptions carry a plain
// pointer to this object, which is why it cannot be copied and why the destructor unsubscribes.
class GtkDesktopServices final : public DesktopServices {
 public:
  explicit GtkDesktopServices(NotificationActionHandler on_action)
      : on_action_(std::move(on_action)) {
    if (!on_action_) {
      return;
    }
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    const GErrorPtr error(raw);
    if (bus == nullptr) {
      // Without a session bus the object still works for links and the clipboard; it just hears no
      // clicks.
      return;
    }
    signals_bus_ = adopt(bus);
    // Delivered on the main context of the thread that subscribes: the shell's main thread.
    for (const char* signal : {"ActionInvoked", "NotificationClosed"}) {
      subscriptions_.push_back(g_dbus_connection_signal_subscribe(
          bus, nullptr, kNotifyName, signal, kNotifyPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          &GtkDesktopServices::on_signal, this, nullptr));
    }
  }

  ~GtkDesktopServices() override {
    // The list is empty when the constructor returned early, so signals_bus_ is not used while
    // null.
    for (const guint id : subscriptions_) {
      g_dbus_connection_signal_unsubscribe(signals_bus_.get(), id);
    }
  }
  GtkDesktopServices(const GtkDesktopServices&) = delete;
  GtkDesktopServices& operator=(const GtkDesktopServices&) = delete;

  Result<void> open_url(const std::string& url) override {
    // A variable that is set but empty counts as unset and falls through to the default handler.
    if (const char* opener = std::getenv("BREVORA_OPENER"); opener != nullptr && *opener != 0) {
      return spawn_opener(opener, url);
    }
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
      const GErrorPtr error(raw);
      return fail(message_of(error.get()));
    }
    return {};
  }

  Result<void> write_clipboard_text(const std::string& text) override {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr) {
      return fail("no clipboard");
    }
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    // Asks the clipboard manager to keep the text, so that it can outlast this process.
    gtk_clipboard_store(clipboard);
    return {};
  }

  bool notification_server_available() override {
    auto bus = session_bus();
    if (!bus) {
      return false;
    }
    const GPtr<GDBusConnection> owned(*bus);
    GError* raw = nullptr;
    const GVariantPtr reply(g_dbus_connection_call_sync(
        *bus, kNotifyName, kNotifyPath, kNotifyName, "GetServerInformation", nullptr,
        G_VARIANT_TYPE("(ssss)"), G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &raw));
    const GErrorPtr error(raw);
    // Any reply of the expected type will do; its contents are not read. An error or a timeout
    // gives false.
    return reply != nullptr;
  }

  // Blocks the calling thread. When the capabilities are not cached yet, the timeouts of the two
  // calls add up: 2000 + 5000 = 7000 ms.
  Result<void> show_notification(const std::string& title, const std::string& body,
                                 const std::string& target) override {
    auto bus = session_bus();
    if (!bus) {
      return fail(bus.error());
    }
    const GPtr<GDBusConnection> owned(*bus);
    const ServerCapabilities server = capabilities(*bus);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    for (const std::string& part : notification_actions(server, target)) {
      g_variant_builder_add(&actions, "s", part.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(config::kIdentifier));
    // The title is only repaired to valid UTF-8, not escaped, while the body is escaped when the
    // server renders markup there.
    const std::string safe_title = notification_body(title, false);
    const std::string shown_body = notification_body(body, server.body_markup);
    // The icon by the name the desktop entry gives it.
    GVariant* params =
        g_variant_new("(susssasa{sv}i)", config::kProductName, 0U, config::kIdentifier,
                      safe_title.c_str(), shown_body.c_str(), &actions, &hints, -1);
    GError* raw = nullptr;
    const GVariantPtr reply(g_dbus_connection_call_sync(
        *bus, kNotifyName, kNotifyPath, kNotifyName, "Notify", params, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kNotifyTimeoutMs, nullptr, &raw));
    if (reply == nullptr) {
      const GErrorPtr error(raw);
      return fail(message_of(error.get()));
    }
    // The same conditions matter on both sides: without server actions or a target there is no
    // click to answer, so no id is kept.
    if (server.actions && !target.empty()) {
      guint32 id = 0;
      g_variant_get(reply.get(), "(u)", &id);
      // Taken only after the blocking call, so the signal handler does not wait on the bus for
      // this lock.
      const std::lock_guard lock(targets_mutex_);
      targets_.remember(id, target);
    }
    return {};
  }

 private:
  // Asked once; a server that does not answer is taken to render markup and to show no actions,
  // so text is escaped rather than ever shown as markup, and it is asked again next time.
  ServerCapabilities capabilities(GDBusConnection* bus) {
    // Held across the question to the server, so threads arriving together wait for one answer
    // instead of each asking; the wait can last as long as the probe timeout.
    const std::lock_guard lock(caps_mutex_);
    if (!capabilities_) {
      capabilities_ = ask_capabilities(bus);
      if (!capabilities_) {
        return {.body_markup = true, .actions = false};
      }
    }
    return *capabilities_;
  }

  // Handles both signals. The argument types are checked before unpacking because g_variant_get
  // requires a matching format; a signal with other arguments is ignored.
  static void on_signal(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                        const gchar* /*iface*/, const gchar* signal, GVariant* params,
                        gpointer data) {
    auto* self = static_cast<GtkDesktopServices*>(data);
    std::optional<std::string> target;
    if (g_strcmp0(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* key = nullptr;
      g_variant_get(params, "(u&s)", &id, &key);
      const std::lock_guard lock(self->targets_mutex_);
      target = self->targets_.invoked(id, key);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(params, "(uu)", &id, &reason);
      const std::lock_guard lock(self->targets_mutex_);
      self->targets_.closed(id);
    }
    // The lock was released at the end of the branch above, so the handler may itself show a
    // notification without deadlocking on targets_mutex_. on_action_ is not empty here, since the
    // constructor subscribes only when it is set.
    if (target) {
      self->on_action_(*target);
    }
  }

  NotificationActionHandler on_action_;
  GPtr<GDBusConnection> signals_bus_;
  std::vector<guint> subscriptions_;
  // Guards capabilities_, and is separate from targets_mutex_ so that a slow capability probe does
  // not hold up signal handling.
  std::mutex caps_mutex_;
  std::optional<ServerCapabilities> capabilities_;
  // Guards targets_, which show_notification fills and on_signal looks up and closes.
  std::mutex targets_mutex_;
  ActionTargets targets_;
};

}  // namespace

// Invalid bytes are replaced first, because the escaping step expects valid UTF-8. With markup on,
// "R&D" becomes "R&amp;D"; with it off, the text stays "R&D".
std::string notification_body(std::string_view text, bool server_renders_markup) {
  const auto length = static_cast<gssize>(text.size());
  const GCharPtr valid(g_utf8_make_valid(text.data(), length));
  if (!server_renders_markup) {
    return valid.get();
  }
  const GCharPtr escaped(g_markup_escape_text(valid.get(), -1));
  return escaped.get();
}

// The class is private to this file, so callers get it only through the interface. Call this on
// the thread whose main context should receive the notification signals.
std::shared_ptr<DesktopServices> make_gtk_desktop_services(NotificationActionHandler on_action) {
  return std::make_shared<GtkDesktopServices>(std::move(on_action));
}

}  // namespace brevora::services
