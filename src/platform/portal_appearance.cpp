/*
 * Copies the desktop's dark-style and reduced-motion settings onto the process-wide GtkSettings.
 * follow() notes GTK's two flags as they stand, the constructor subscribes to change signals, and
 * only then is each key read asynchronously. Signal values and read answers meet in take(), which
 * updates desktop_ and, when take_portal_setting returns true, has apply() write both flags again.
 * An answer is dropped if a signal for the same key came first, because the signal is newer.
 */
#include "platform/portal_appearance.h"

#include <gtk/gtk.h>

#include <string>
#include <utility>

namespace brevora::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr int kReadTimeoutMs = 5000;

// Owned by one pending call and freed when its callback returns. The key is a copy, so it does not
// depend on the caller's pointer; self is a plain pointer, usable only while the call has not been
// cancelled.
struct ReadCall {
  PortalAppearance* self;
  std::string key;
  bool legacy;
};

}  // namespace

std::unique_ptr<PortalAppearance> PortalAppearance::follow() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) {
    return nullptr;
  }
  GError* raw = nullptr;
  GPtr<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  const GErrorPtr error{raw};
  if (!bus) {
    return nullptr;
  }
  gboolean dark = FALSE;
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-enable-animations",
               &animations, nullptr);
  // The flags are taken before anything is applied: they become at_start_, which apply() hands to
  // gtk_appearance_for together with what the portal has reported.
  std::unique_ptr<PortalAppearance> follower{new PortalAppearance(
      std::move(bus), {.prefer_dark = dark != FALSE, .animations = animations != FALSE})};
  follower->read(kColorSchemeKey.data(), false);
  follower->read(kReducedMotionKey.data(), false);
  return follower;
}

PortalAppearance::PortalAppearance(GPtr<GDBusConnection> bus, GtkAppearance at_start)
    : bus_(std::move(bus)), cancel_(adopt(g_cancellable_new())), at_start_(at_start) {
  // The namespace is matched against the signal's first argument, so changes in other namespaces
  // do not reach the callback. Subscribing before the reads go out means a change made in between
  // is still heard.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortalName, kSettings, "SettingChanged", kPortalPath,
      kAppearanceNamespace.data(), G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
         gpointer data) {
        if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) {
          return;
        }
        const gchar* name_space = nullptr;
        const gchar* key = nullptr;
        GVariant* raw_value = nullptr;
        // The two strings point into params and are not freed; only the value is a new reference,
        // released by GVariantPtr.
        g_variant_get(params, "(&s&sv)", &name_space, &key, &raw_value);
        const GVariantPtr value{raw_value};
        auto* self = static_cast<PortalAppearance*>(data);
        const std::string_view k = key;
        self->changed_scheme_ = self->changed_scheme_ || k == kColorSchemeKey;
        self->changed_motion_ = self->changed_motion_ || k == kReducedMotionKey;
        self->take(name_space, key, value.get());
      },
      this, nullptr);
}

PortalAppearance::~PortalAppearance() {
  // Pending reads still call back after this, but with a cancelled error, so their callback
  // returns without using the destroyed object.
  g_cancellable_cancel(cancel_.get());
  if (subscription_ != 0) {
    g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  }
}

void PortalAppearance::read(const char* key, bool legacy) {
  // ReadOne came with version 2 of the interface; older portals answer only Read.
  g_dbus_connection_call(
      bus_.get(), kPortalName, kPortalPath, kSettings, legacy ? "Read" : "ReadOne",
      g_variant_new("(ss)", kAppearanceNamespace.data(), key), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kReadTimeoutMs, cancel_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<ReadCall> call{static_cast<ReadCall*>(data)};
        GError* raw = nullptr;
        const GVariantPtr reply{
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw)};
        const GErrorPtr error{raw};
        if (!reply) {
          if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) &&
              !call->legacy) {
            // The retry passes legacy as true, so a portal that lacks Read as well ends here
            // instead of looping.
            call->self->read(call->key.c_str(), true);
          }
          // Cancelled (the follower is gone), no portal, or no such setting: nothing to change.
          return;
        }
        // Still boxed in a variant, since only the reply tuple is opened here; the signal path's
        // format string has already unboxed its value once.
        const GVariantPtr value{g_variant_get_child_value(reply.get(), 0)};
        PortalAppearance* self = call->self;
        const bool superseded =
            call->key == kColorSchemeKey ? self->changed_scheme_ : self->changed_motion_;
        if (!superseded) {
          self->take(kAppearanceNamespace.data(), call->key.c_str(), value.get());
        }
      },
      new ReadCall{this, key, legacy});
}

void PortalAppearance::take(const char* name_space, const char* key, GVariant* value) {
  if (take_portal_setting(desktop_, name_space, key, value)) {
    apply();
  }
}

void PortalAppearance::apply() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) {
    return;
  }
  const GtkAppearance want = gtk_appearance_for(desktop_, at_start_);
  g_object_set(settings, "gtk-application-prefer-dark-theme", want.prefer_dark ? TRUE : FALSE,
               "gtk-enable-animations", want.animations ? TRUE : FALSE, nullptr);
}

}  // namespace brevora::platform
