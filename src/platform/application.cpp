/*
 * Keeps one running instance per application id and drives the GTK loop for it. claim() registers
 * the id, falling back to an unguarded start, and run() then either forwards its arguments to the
 * primary instance or builds the shell, runs setup and enters the loop. Signal callbacks get a raw
 * pointer to Impl, which therefore has to stay at one address until they are disconnected. The
 * loop ends through the shell's quit handler, which also records the exit status.
 */
#include "platform/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <string>

#include "brevora/build_config.h"
#include "lib/gobject_ptr.h"
#include "lib/log.h"
#include "lib/main_thread.h"

namespace brevora::platform {

struct Application::Impl {
  GPtr<GtkApplication> app;
  ApplicationHooks hooks;
  // Null until run() has built it, so each callback tests it before use.
  std::unique_ptr<GtkShell> shell;
  // Set by the quit handler; run() prefers it to the loop's own status when it is not 0.
  int status = 0;

  static int on_command_line(GApplication* /*app*/, GApplicationCommandLine* cmdline,
                             gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The first command line is this instance's own; later ones come from a second launch.
    if (g_application_command_line_get_is_remote(cmdline) && self->shell) {
      guarded("second instance", [&] { self->hooks.second_instance(*self->shell); });
    }
    // Becomes the exit status of the launch that sent the command line, which for a second launch
    // is the other process.
    return 0;
  }

  // The desktop's launcher (D-Bus Activate) while the app runs: as a second launch.
  static void on_activate(GApplication* /*app*/, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->shell) {
      guarded("activate", [&] { self->hooks.second_instance(*self->shell); });
    }
  }

  // SIGTERM (the session ending) and SIGINT end the app the way its own Quit does.
  static gboolean on_end_signal(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->shell) {
      // Only starts the quit: the shell hides its windows and flushes web storage first, and the
      // loop runs on until that is done. A repeated signal meanwhile does nothing more.
      guarded("end signal", [&] { self->shell->quit(0); });
    }
    // The source stays installed because run() removes it by id after the loop; it must still
    // exist then.
    return G_SOURCE_CONTINUE;
  }

  // Registering emits "startup" on the primary instance, which initialises GTK.
  Result<void> register_app(GApplicationFlags flags, const std::string& id) {
    // A failed attempt leaves nothing behind, so claim() can call this again with other flags.
    app = adopt(gtk_application_new(id.c_str(), flags));
    g_signal_connect(app.get(), "command-line", G_CALLBACK(on_command_line), this);
    g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), this);
    GError* raw = nullptr;
    if (!g_application_register(G_APPLICATION(app.get()), nullptr, &raw)) {
      GErrorPtr error{raw};
      // reset() drops only this reference. Should the object live on elsewhere, its handlers must
      // no longer hold this pointer.
      g_signal_handlers_disconnect_by_data(app.get(), this);
      app.reset();
      return fail(error->message);
    }
    return {};
  }
};

Result<void> open_display() {
  // Unlike gtk_init(), this reports a missing display instead of ending the process, which leaves
  // the message to the caller.
  if (gtk_init_check(nullptr, nullptr) != FALSE) {
    return {};
  }
  const char* name = g_getenv("DISPLAY");
  return fail(name != nullptr && *name != '\0'
                  ? std::string("could not open the display ") + name
                  : std::string("could not open a display (DISPLAY is not set)"));
}

std::unique_ptr<Application> Application::claim(const std::string& id) {
  auto impl = std::make_unique<Impl>();
  auto flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  GError* raw = nullptr;
  // The connection serves only as a probe for choosing the flags; its reference is given back in
  // the else branch.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw); bus == nullptr) {
    GErrorPtr error{raw};
    log_line(std::string("single-instance guard off (no session bus): ") + error->message);
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  } else {
    g_object_unref(bus);
  }
  if (auto ok = impl->register_app(flags, id); !ok) {
    log_line("single-instance guard off: " + ok.error());
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    // The retry runs without uniqueness, so a guard that cannot be set up does not stop the start.
    // Only a second failure yields null, which callers have to check for.
    if (auto again = impl->register_app(flags, id); !again) {
      log_line("could not start the application: " + again.error());
      return nullptr;
    }
  }
  return std::unique_ptr<Application>(new Application(std::move(impl)));
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Application::~Application() {
  // The windows go first, while the application object and Impl still exist.
  impl_->shell.reset();
  if (impl_->app) {
    g_signal_handlers_disconnect_by_data(impl_->app.get(), impl_.get());
  }
}

bool Application::is_remote() const {
  return g_application_get_is_remote(G_APPLICATION(impl_->app.get()));
}

void Application::release_instance_name() {
  GApplication* app = G_APPLICATION(impl_->app.get());
  const char* id = g_application_get_application_id(app);
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  if (bus == nullptr || id == nullptr) {
    return;  // no bus: no guard to get past
  }
  GError* raw = nullptr;
  // Waits for the bus to answer, at most 2000 ms, so that the request has been handled before a
  // successor is started.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", id), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw);
  if (reply == nullptr) {
    GErrorPtr error{raw};
    log_line(std::string("could not release the application's bus name: ") + error->message);
    return;
  }
  g_variant_unref(reply);
}

int Application::run(int argc, char** argv, ApplicationHooks hooks) {
  impl_->hooks = std::move(hooks);
  GApplication* app = G_APPLICATION(impl_->app.get());
  // A remote instance leaves before build(), so no shell is made in this process.
  if (is_remote()) {
    // Hands our arguments to the running instance, which shows its main window.
    return g_application_run(app, argc, argv);
  }
  auto built = impl_->hooks.build();
  if (!built) {
    log_line(std::string("error while running ") + config::kProductName + ": " + built.error());
    return 1;
  }
  impl_->shell = std::move(*built);
  Impl* self = impl_.get();
  // The raw pointers are sound because Impl owns the shell that stores this handler, and the
  // application object too.
  impl_->shell->set_quit_handler([self, app](int status) {
    self->status = status;
    g_application_quit(app);
  });
  if (auto ok = impl_->hooks.setup(*impl_->shell); !ok) {
    log_line(std::string("error while running ") + config::kProductName + ": " + ok.error());
    return 1;
  }
  const guint on_term = g_unix_signal_add(SIGTERM, &Impl::on_end_signal, self);
  const guint on_int = g_unix_signal_add(SIGINT, &Impl::on_end_signal, self);
  // The shell's windows are not added to the GtkApplication, so they do not keep it alive; without
  // the hold the loop would end as soon as it had nothing to do.
  g_application_hold(app);
  const int loop_status = g_application_run(app, argc, argv);
  g_application_release(app);
  g_source_remove(on_term);
  g_source_remove(on_int);
  // A quit with status 3 returns 3; after quit(0) the loop's own status is returned.
  return self->status != 0 ? self->status : loop_status;
}

}  // namespace brevora::platform
