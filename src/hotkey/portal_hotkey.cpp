/*
 * Registers a global shortcut through the desktop portal as a chain of asynchronous D-Bus steps. A
 * registration asks for the interface version, creates a session, then binds the shortcut; the
 * last two calls reply with a request path, and the Response signal on that path carries the real
 * answer. Once bound, Activated and Deactivated reach the key handler, while ShortcutsChanged or
 * Closed can end the registration. Outcomes meet in finish(), which sets the step, cleans up after
 * a failure and reports. Callbacks hold a raw pointer to the registration, so its destructor
 * cancels and unsubscribes first.
 */
#include "hotkey/portal_hotkey.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hotkey/portal_shortcuts.h"
#include "lib/gobject_ptr.h"
#include "lib/main_thread.h"

namespace brevora::hotkey {
namespace {

constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";

// Handle tokens are unique per connection; the portal builds object paths from them.
std::string next_token() {
  static std::atomic<unsigned> counter{0};
  return "brevora_" + std::to_string(++counter);
}

// Removes the D-Bus error name that GDBus puts in front of a remote message, so the text reads
// well after our own prefix. This edits `error` in place; the returned string is a copy and
// outlives it.
std::string remote_message(GError* error) {
  if (g_dbus_error_is_remote_error(error)) {
    g_dbus_error_strip_remote_error(error);
  }
  return error->message;
}

// Returns a floating variant: the g_variant_new call that takes it as an "@a{sv}" argument becomes
// its owner, so the caller does not unref it.
GVariant* handle_options(const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  return g_variant_builder_end(&options);
}

// One registration: the portal session, its binding and the signal subscriptions.
class PortalRegistration {
 public:
  PortalRegistration(GPtr<GDBusConnection> bus, const std::string& app_id, PortalShortcut shortcut,
                     KeyHandler handler, RegisterDone done)
      : bus_(std::move(bus)),
        cancellable_(adopt(g_cancellable_new())),
        shortcut_(std::move(shortcut)),
        handler_(std::move(handler)),
        done_(std::move(done)) {
    // Announces the app to a portal that asks hosts for their id; older portals have no registry
    // and the answer does not matter.
    g_dbus_connection_call(bus_.get(), kPortalService.data(), kPortalPath.data(),
                           kRegistryInterface, "Register",
                           g_variant_new("(s@a{sv})", app_id.c_str(),
                                         g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // The version number itself is not used. Asking for it shows whether the portal has the
    // interface at all, and a successful reply starts create_session(). The Register call above
    // has no callback, so nothing waits for its outcome.
    g_dbus_connection_call(bus_.get(), kPortalService.data(), kPortalPath.data(),
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kGlobalShortcutsInterface.data(), "version"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                           &PortalRegistration::on_version, this);
  }

  // Cancelling comes first: calls still in flight then finish as cancelled, and finish_call()
  // returns before it touches this object. The Close call sent last has neither a callback nor the
  // cancellable, so it still goes out and nothing comes back here.
  ~PortalRegistration() {
    g_cancellable_cancel(cancellable_.get());
    unsubscribe(response_subscription_);
    unsubscribe(shortcut_subscription_);
    unsubscribe(closed_subscription_);
    close_session();
  }

  // Pending calls and signal subscriptions hold `this` as their data, so the object must stay at
  // one address for its whole life.
  PortalRegistration(const PortalRegistration&) = delete;
  PortalRegistration& operator=(const PortalRegistration&) = delete;

 private:
  // The normal path is CreatingSession, Binding, Bound. Failed can follow any of them and is
  // final: changed() ignores later events, and signalled() needs Bound.
  enum class Step { CreatingSession, Binding, Bound, Failed };

  using ReplyHandler = void (PortalRegistration::*)(GVariant* reply);

  // A finished call; a cancelled one is dropped without touching `self`, which may be gone.
  static void finish_call(GObject* source, GAsyncResult* result, gpointer data,
                          ReplyHandler on_reply, HotkeyFailureReason reason, const char* what) {
    // GDBus sets either a reply or an error. Both go into owning pointers at once, so each return
    // below releases them.
    GError* raw = nullptr;
    GVariantPtr reply{g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw)};
    const GErrorPtr error{raw};
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      return;
    }
    auto* self = static_cast<PortalRegistration*>(data);
    guarded("global shortcut portal", [&] {
      if (error) {
        self->finish(hotkey_fail(reason, what + remote_message(error.get())));
      } else {
        (self->*on_reply)(reply.get());
      }
    });
  }

  // Only an error has meaning here, and it is reported as NoPortal; the later calls report theirs
  // as Failed, because by then the interface has answered.
  static void on_version(GObject* source, GAsyncResult* result, gpointer data) {
    // No portal on the bus, or one without the interface.
    finish_call(source, result, data, &PortalRegistration::create_session,
                HotkeyFailureReason::NoPortal, "the desktop portal offers no global shortcuts: ");
  }

  // Success here does not mean a session exists yet. The reply only names the request object, and
  // the session handle arrives with its Response signal in answered().
  static void on_create_session(GObject* source, GAsyncResult* result, gpointer data) {
    finish_call(source, result, data, &PortalRegistration::follow_request,
                HotkeyFailureReason::Failed, "the desktop portal refused a shortcut session: ");
  }

  static void on_bind(GObject* source, GAsyncResult* result, gpointer data) {
    finish_call(source, result, data, &PortalRegistration::follow_request,
                HotkeyFailureReason::Failed, "the desktop portal refused the shortcut: ");
  }

  // Listens where the portal will answer before asking, so a quick answer is not missed.
  void expect_response(const std::string& token) {
    listen_for_response(portal_object_path(PortalObject::Request,
                                           g_dbus_connection_get_unique_name(bus_.get()), token));
  }

  void listen_for_response(const std::string& path) {
    // One request is awaited at a time, so the previous subscription is dropped before its id is
    // overwritten; otherwise it could no longer be removed and would keep calling this object.
    unsubscribe(response_subscription_);
    request_path_ = path;
    response_subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortalService.data(), kRequestInterface.data(), "Response", path.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalRegistration::on_response, this, nullptr);
  }

  // The reply to a request names where its answer comes; old portals chose other paths.
  void follow_request(GVariant* reply) {
    // "&o" borrows the string from `reply`, which finish_call() keeps alive during this call;
    // listen_for_response() stores its own copy.
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    if (request_path_ != path) {
      listen_for_response(path);
    }
  }

  void create_session(GVariant* /*version*/) {
    // Two tokens are needed because the call creates two portal objects, the request and the
    // session. With a fresh counter the request gets "brevora_1", the session "brevora_2", and the
    // later bind request "brevora_3".
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(next_token().c_str()));
    expect_response(token);
    g_dbus_connection_call(bus_.get(), kPortalService.data(), kPortalPath.data(),
                           kGlobalShortcutsInterface.data(), "CreateSession",
                           g_variant_new("(@a{sv})", g_variant_builder_end(&options)),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                           &PortalRegistration::on_create_session, this);
  }

  // Needs session_ to be set, since the session's path is the first argument. The trigger sent is
  // only a preference: the answer is judged by the ids the portal lists, not by the keys it chose.
  void bind() {
    const std::string token = next_token();
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description",
                          g_variant_new_string(shortcut_.description.c_str()));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                          g_variant_new_string(shortcut_.preferred_trigger.c_str()));
    // The "a{sv}" format takes the builder itself and ends it, as the call below does with
    // `shortcuts`, so neither builder is ended or cleared by hand.
    g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut_.id.c_str(), &properties);
    expect_response(token);
    g_dbus_connection_call(bus_.get(), kPortalService.data(), kPortalPath.data(),
                           kGlobalShortcutsInterface.data(), "BindShortcuts",
                           g_variant_new("(oa(sa{sv})s@a{sv})", session_.c_str(), &shortcuts, "",
                                         handle_options(token)),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                           &PortalRegistration::on_bind, this);
  }

  static void on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalRegistration*>(data);
    guarded("global shortcut portal", [self, parameters] { self->answered(parameters); });
  }

  // Takes the answer to both requests, and step_ tells which one it is: the first opens the
  // session and goes on to bind, the second settles the registration. In other steps an answer has
  // no effect beyond ending the subscription.
  void answered(GVariant* parameters) {
    // g_variant_get needs a value of exactly the type its format names, so a signal of another
    // shape is dropped before it is unpacked.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
      return;
    }
    std::uint32_t code = 0;
    GVariant* raw_results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &raw_results);
    const GVariantPtr results{raw_results};
    // A request answers once, so its subscription ends here; bind() then makes a new one for the
    // second request.
    unsubscribe(response_subscription_);
    if (step_ == Step::CreatingSession) {
      if (auto answered = portal_response(code, "a shortcut session"); !answered) {
        finish(std::move(answered));
        return;
      }
      // The handle is a string in the interface's definition; some portals send a path.
      const GVariantPtr handle{g_variant_lookup_value(results.get(), "session_handle", nullptr)};
      if (!handle || !(g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                       g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH))) {
        finish(hotkey_fail(HotkeyFailureReason::Failed,
                           "the desktop portal opened no shortcut session"));
        return;
      }
      // g_variant_get_string accepts both strings and object paths, so the two forms allowed above
      // need no separate handling.
      session_ = g_variant_get_string(handle.get(), nullptr);
      // Both subscriptions are made before the bind request goes out, so a session that closes
      // while the user is still being asked is noticed. They need session_ first: the Closed
      // subscription filters on it.
      listen_for_shortcuts();
      listen_for_close();
      step_ = Step::Binding;
      bind();
    } else if (step_ == Step::Binding) {
      // Stays empty when the answer has no list of the expected type; portal_binding() then treats
      // even response code 0 as declined.
      std::vector<std::string> bound;
      if (const GVariantPtr list{
              g_variant_lookup_value(results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))}) {
        GVariantIter iter;
        g_variant_iter_init(&iter, list.get());
        const char* id = nullptr;
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, nullptr)) {
          // The id is only borrowed from the list, so a copy is stored. The null argument skips
          // the shortcut's properties.
          bound.emplace_back(id);
        }
      }
      finish(portal_binding(code, bound, shortcut_.id));
    }
  }

  void listen_for_shortcuts() {
    // No member name is given, so Activated, Deactivated and ShortcutsChanged share one callback,
    // which passes the name on.
    shortcut_subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortalService.data(), kGlobalShortcutsInterface.data(), nullptr,
        // The session is an object path, which an arg0 match never compares; signalled()
        // picks this session's signals out.
        kPortalPath.data(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &PortalRegistration::on_shortcut_signal, this, nullptr);
  }

  void listen_for_close() {
    // The session's own path is the filter here, so closing another session does not reach this
    // callback.
    closed_subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortalService.data(), kSessionInterface.data(), "Closed", session_.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &PortalRegistration::on_closed, this, nullptr);
  }

  static void on_closed(GDBusConnection*, const char*, const char* path, const char*, const char*,
                        GVariant*, gpointer data) {
    auto* self = static_cast<PortalRegistration*>(data);
    guarded("quick-add hotkey", [self, path] {
      self->changed({PortalChange::Kind::SessionClosed, path, {}});
    });
  }

  // A session the portal closed or a shortcut it dropped no longer answers the key.
  void changed(const PortalChange& change) {
    // After a failure there is nothing left to lose, and without a session the change cannot
    // concern this registration.
    if (step_ == Step::Failed || session_.empty()) {
      return;
    }
    if (auto still = portal_still_bound(change, session_, shortcut_.id); !still) {
      if (change.kind == PortalChange::Kind::SessionClosed) {
        // Must happen before finish(), whose close_session() would otherwise send Close to a
        // session the portal has already ended. A shortcut dropped from a live session keeps the
        // handle, so finish() closes that one.
        session_.clear();  // nothing left to close
      }
      finish(std::move(still));
    }
  }

  static void on_shortcut_signal(GDBusConnection*, const char*, const char*, const char*,
                                 const char* member, GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalRegistration*>(data);
    guarded("quick-add hotkey",
            [self, member, parameters] { self->signalled(member, parameters); });
  }

  // Routes the interface's signals by name. Key events count only once the shortcut is bound, so a
  // press that arrives during binding is ignored, and so are other member names.
  void signalled(std::string_view member, GVariant* parameters) {
    if (member == "ShortcutsChanged") {
      shortcuts_changed(parameters);
      return;
    }
    const bool pressed = member == "Activated";
    if ((!pressed && member != "Deactivated") || step_ != Step::Bound ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
      return;
    }
    const char* session = nullptr;
    const char* id = nullptr;
    GVariant* raw_options = nullptr;
    // The session and id are borrowed from `parameters`, the null skips the timestamp, and
    // "@a{sv}" returns a new reference that `options` then owns.
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, &raw_options);
    const GVariantPtr options{raw_options};
    PortalActivation activation{session, id, std::nullopt};
    const char* token = nullptr;
    if (g_variant_lookup(options.get(), "activation_token", "&s", &token)) {
      activation.activation_token = token;
    }
    if (!is_our_activation(activation, session_, shortcut_.id)) {
      return;
    }
    // Must come before the handler runs, because the handler may show the window that needs the
    // token. A token on a release is not used.
    if (pressed && activation.activation_token) {
      hand_over_token(*activation.activation_token);
    }
    handler_(pressed ? KeyState::Pressed : KeyState::Released);
  }

  // Only a bound shortcut can be lost; while binding, the request's answer decides.
  void shortcuts_changed(GVariant* parameters) {
    // The type check also protects the unpacking below, which needs this exact signature.
    if (step_ != Step::Bound || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) {
      return;
    }
    const char* session = nullptr;
    GVariantIter* raw_list = nullptr;
    g_variant_get(parameters, "(&oa(sa{sv}))", &session, &raw_list);
    PortalChange change{PortalChange::Kind::ShortcutsChanged, session, {}};
    const char* id = nullptr;
    while (g_variant_iter_next(raw_list, "(&s@a{sv})", &id, nullptr)) {
      change.bound_ids.emplace_back(id);
    }
    // The "a(sa{sv})" format allocated this iterator, so it must be freed here; the ids were
    // already copied into `change`.
    g_variant_iter_free(raw_list);
    changed(change);
  }

  // The compositor lets the next window shown take the focus when it presents this token.
  static void hand_over_token(const std::string& token) {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) {
      gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    }
#else
    (void)token;
#endif
  }

  // Called with the result of binding, with an error from an earlier step, or with a later loss. A
  // success keeps the session and its two signal subscriptions; a failure drops them and closes
  // the session, so no more key events arrive.
  void finish(HotkeyResult outcome) {
    unsubscribe(response_subscription_);
    step_ = outcome ? Step::Bound : Step::Failed;
    if (!outcome) {
      unsubscribe(shortcut_subscription_);
      unsubscribe(closed_subscription_);
      close_session();
    }
    // Kept after a success: a later loss is reported the same way.
    if (!done_) {
      return;
    }
    if (outcome) {
      done_(std::move(outcome));
    } else {
      // done_ is emptied before the callback runs, so a failure is reported at most once. A
      // registration that works and is later revoked therefore reports twice: success, then the
      // reason.
      std::exchange(done_, nullptr)(std::move(outcome));
    }
  }

  // Clearing session_ makes a second call do nothing, as when the destructor runs after a failure.
  // The call leaves out cancellable_ because the destructor has already cancelled it by then, and
  // Close must still be sent.
  void close_session() {
    if (session_.empty()) {
      return;
    }
    g_dbus_connection_call(bus_.get(), kPortalService.data(), session_.c_str(),
                           kSessionInterface.data(), "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    session_.clear();
  }

  // Zero stands for no subscription. The field is reset through the reference, so calling this
  // again for the same field has no effect.
  void unsubscribe(unsigned& subscription) {
    if (subscription != 0) {
      g_dbus_connection_signal_unsubscribe(bus_.get(), std::exchange(subscription, 0U));
    }
  }

  GPtr<GDBusConnection> bus_;
  GPtr<GCancellable> cancellable_;
  PortalShortcut shortcut_;
  KeyHandler handler_;
  // Empty once a failure has been reported.
  RegisterDone done_;
  Step step_ = Step::CreatingSession;
  // The path now listened on; follow_request() compares the portal's reply with it.
  std::string request_path_;
  // Empty until the portal has opened a session, and again after it is closed by either side.
  std::string session_;
  unsigned response_subscription_ = 0;
  unsigned shortcut_subscription_ = 0;
  unsigned closed_subscription_ = 0;
};

class PortalHotkeyBackend final : public HotkeyBackend {
 public:
  explicit PortalHotkeyBackend(std::string app_id) : app_id_(std::move(app_id)) {}

  // Connecting to the bus blocks. Without a bus, `done` runs inside this call; otherwise the new
  // registration starts its first calls and `done` runs later from their callbacks.
  void register_hotkey(const Accelerator& accelerator, KeyHandler handler,
                       RegisterDone done) override {
    GError* raw = nullptr;
    GPtr<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    const GErrorPtr error{raw};
    if (!bus) {
      done(hotkey_fail(
          HotkeyFailureReason::NoPortal,
          "global shortcuts need the desktop portal on the session bus, and there is no "
          "session bus: " +
              std::string(error ? error->message : "unknown error")));
      return;
    }
    registrations_.push_back(std::make_unique<PortalRegistration>(
        std::move(bus), app_id_, quick_add_portal_shortcut(accelerator), std::move(handler),
        std::move(done)));
  }

 private:
  std::string app_id_;
  // Held by pointer so that growth of the vector does not move a registration whose address D-Bus
  // callbacks hold. Entries, failed ones included, stay until the backend is destroyed.
  std::vector<std::unique_ptr<PortalRegistration>> registrations_;
};

}  // namespace

std::unique_ptr<HotkeyBackend> make_portal_hotkey_backend(std::string app_id) {
  return std::make_unique<PortalHotkeyBackend>(std::move(app_id));
}

}  // namespace brevora::hotkey
