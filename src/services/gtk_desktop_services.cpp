#include "services/gtk_desktop_services.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brevora/build_config.h"
#include "lib/gobject_ptr.h"

namespace brevora::services {

namespace {

constexpr const char* kNotifyName = "org.freedesktop.Notifications";
constexpr const char* kNotifyPath = "/org/freedesktop/Notifications";
constexpr int kProbeTimeoutMs = 2000;
constexpr int kNotifyTimeoutMs = 5000;

std::string message_of(GError* e) { return e != nullptr ? e->message : "unknown error"; }

// The opener command of BREVORA_OPENER split like a shell would (never run by one), with the
// URL as its last argument.
Result<void> spawn_opener(const char* command, const std::string& url) {
  gchar** parsed = nullptr;
  GError* raw = nullptr;
  if (!g_shell_parse_argv(command, nullptr, &parsed, &raw)) {
    const GErrorPtr error(raw);
    return fail(std::string("BREVORA_OPENER: ") + message_of(error.get()));
  }
  const GStrvPtr owned(parsed);
  std::vector<gchar*> argv;
  for (gchar** p = parsed; *p != nullptr; ++p) {
    argv.push_back(*p);
  }
  argv.push_back(const_cast<gchar*>(url.c_str()));
  argv.push_back(nullptr);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &raw)) {
    const GErrorPtr error(raw);
    return fail(message_of(error.get()));
  }
  return {};
}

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

// Whether the server's capabilities include "body-markup"; none when it did not answer.
std::optional<bool> ask_body_markup(GDBusConnection* bus) {
  GError* raw = nullptr;
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus, kNotifyName, kNotifyPath, kNotifyName, "GetCapabilities", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &raw));
  const GErrorPtr error(raw);
  if (reply == nullptr) {
    return std::nullopt;
  }
  const gchar** raw_caps = nullptr;
  g_variant_get(reply.get(), "(^a&s)", &raw_caps);
  const GOwned<const gchar*, g_free> caps(raw_caps);
  for (const gchar* const* cap = caps.get(); *cap != nullptr; ++cap) {
    if (g_strcmp0(*cap, "body-markup") == 0) {
      return true;
    }
  }
  return false;
}

class GtkDesktopServices final : public DesktopServices {
 public:
  Result<void> open_url(const std::string& url) override {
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
    return reply != nullptr;
  }

  Result<void> show_notification(const std::string& title, const std::string& body) override {
    auto bus = session_bus();
    if (!bus) {
      return fail(bus.error());
    }
    const GPtr<GDBusConnection> owned(*bus);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(config::kIdentifier));
    const std::string safe_title = notification_body(title, false);
    const std::string shown_body = notification_body(body, renders_body_markup(*bus));
    GVariant* params = g_variant_new("(susssasa{sv}i)", config::kProductName, 0U, "",
                                     safe_title.c_str(), shown_body.c_str(), nullptr, &hints, -1);
    GError* raw = nullptr;
    const GVariantPtr reply(g_dbus_connection_call_sync(
        *bus, kNotifyName, kNotifyPath, kNotifyName, "Notify", params, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kNotifyTimeoutMs, nullptr, &raw));
    if (reply == nullptr) {
      const GErrorPtr error(raw);
      return fail(message_of(error.get()));
    }
    return {};
  }

 private:
  // Asked once; a server that does not answer is taken to render markup, so text is escaped
  // rather than ever shown as markup, and it is asked again next time.
  bool renders_body_markup(GDBusConnection* bus) {
    const std::lock_guard lock(caps_mutex_);
    if (!body_markup_) {
      body_markup_ = ask_body_markup(bus);
      if (!body_markup_) {
        return true;
      }
    }
    return *body_markup_;
  }

  std::mutex caps_mutex_;
  std::optional<bool> body_markup_;
};

}  // namespace

std::string notification_body(std::string_view text, bool server_renders_markup) {
  const auto length = static_cast<gssize>(text.size());
  const GCharPtr valid(g_utf8_make_valid(text.data(), length));
  if (!server_renders_markup) {
    return valid.get();
  }
  const GCharPtr escaped(g_markup_escape_text(valid.get(), -1));
  return escaped.get();
}

std::shared_ptr<DesktopServices> make_gtk_desktop_services() {
  return std::make_shared<GtkDesktopServices>();
}

}  // namespace brevora::services
