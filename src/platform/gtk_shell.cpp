#include "platform/gtk_shell.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <webkit2/webkit2.h>

#include <map>
#include <string>
#include <utility>

#include "brevora/build_config.h"
#include "lib/gobject_ptr.h"
#include "lib/log.h"
#include "platform/app_scheme.h"
#include "platform/blur_hide.h"
#include "platform/bootstrap_script.h"
#include "platform/first_screen.h"
#include "platform/ipc_scheme.h"
#include "platform/paint_probes.h"
#include "platform/storage_flush.h"
#include "platform/window_layouts.h"

namespace brevora::platform {

namespace {

// Seconds between a web process's measurements of its own memory (WebKit's default is 30).
constexpr double kMemoryPollSeconds = 300;

// The page never leaves the embedded interface.
bool is_app_page(const char* uri) {
  const std::string_view text(uri);
  const std::string_view origin(config::kAppOrigin);
  return text.starts_with(origin) && text.substr(origin.size()).starts_with('/');
}

std::string data_dir(const char* base) {
  GCharPtr path{g_build_filename(base, config::kIdentifier, nullptr)};
  return path.get();
}

}  // namespace

struct GtkShell::Impl {
  struct Window {
    std::string label;
    GtkWindow* window = nullptr;  // owned by GTK's toplevel list; destroyed in ~Impl
    WebKitWebView* view = nullptr;
    bool loaded = false;                // the page's bootstrap ran; scripts may go straight in
    std::vector<std::string> queued;    // events sent before that
    BlurHide blur;                      // used when its layout hides on blur
    bool see_through = false;           // drawn with an alpha channel, for a compositor to blend
    bool releases_cache = false;        // hidden, the web process drops its memory cache
    bool waits_for_main = false;        // its page loads after the main window's first screen
    bool first_screen_watched = false;  // the main page's first screen is being waited for
  };

  // How long other pages wait at most for the main window's first screen.
  static constexpr guint kWaitForMainLimitMs = 3000;

  ShellOptions options;
  GPtr<WebKitWebsiteDataManager> data_manager;
  std::string local_storage_dir;
  bool quitting = false;
  GPtr<WebKitWebContext> context;
  GPtr<WebKitUserContentManager> content_main;
  GPtr<WebKitUserContentManager> content_quick;
  std::map<std::string, Window, std::less<>> windows;
  GtkShell* owner = nullptr;
  GdkScreen* composing_screen = nullptr;  // followed for compositing changes; outlives the shell
  GPtr<GCancellable> first_screen_wait = adopt(g_cancellable_new());
  guint wait_for_main_limit = 0;

  ~Impl() {
    g_cancellable_cancel(first_screen_wait.get());
    if (wait_for_main_limit != 0) {
      g_source_remove(wait_for_main_limit);
    }
    if (composing_screen != nullptr) {
      g_signal_handlers_disconnect_by_data(composing_screen, this);
    }
    for (auto& [label, w] : windows) {
      g_signal_handlers_disconnect_by_data(w.window, this);
      gtk_widget_destroy(GTK_WIDGET(w.window));
    }
  }

  Window* find(GtkWidget* widget) {
    for (auto& [label, w] : windows) {
      if (GTK_WIDGET(w.window) == widget) {
        return &w;
      }
    }
    return nullptr;
  }
  Window* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  const Window* find(std::string_view label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  std::string label_of(WebKitWebView* view) const {
    for (const auto& [label, w] : windows) {
      if (w.view == view) {
        return label;
      }
    }
    return {};
  }

  static gboolean on_delete(GtkWidget* widget, GdkEvent* /*event*/, gpointer data) {
    // Neither window is destroyed while the application runs: a close request hides it.
    auto* self = static_cast<Impl*>(data);
    for (auto& [label, w] : self->windows) {
      if (GTK_WIDGET(w.window) == widget && (label == kMainWindow || label == kQuickAddWindow)) {
        gtk_widget_hide(widget);
        return TRUE;
      }
    }
    return FALSE;
  }

  // A window that hides on blur is hidden here rather than by its page: the page cannot tell a
  // late loss of an earlier showing's focus from a real one (see BlurHide), and its request
  // would come after a round trip, when the window may have been shown again.
  static void on_unmap(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (Window* w = self->find(widget)) {
      w->blur.hidden();
      if (w->releases_cache && !self->quitting) {
        // Resources no page holds; the page, cookies and storage stay. Asynchronous.
        webkit_website_data_manager_clear(self->data_manager.get(),
                                          WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr,
                                          nullptr);
      }
    }
  }

  static gboolean on_focus_in(GtkWidget* widget, GdkEvent* /*event*/, gpointer data) {
    if (Window* w = static_cast<Impl*>(data)->find(widget)) {
      w->blur.focus_in();
    }
    return FALSE;
  }

  static gboolean on_focus_out(GtkWidget* widget, GdkEvent* /*event*/, gpointer data) {
    if (Window* w = static_cast<Impl*>(data)->find(widget); w != nullptr && w->blur.focus_out()) {
      gtk_widget_hide(widget);
    }
    return FALSE;
  }

  // Without a compositor the alpha channel is not blended but shown: a see-through ground reads
  // as black. The page then goes on an opaque ground until a compositor runs again.
  static void set_see_through_background(Window& w, bool composited) {
    const GdkRGBA clear{0, 0, 0, 0};
    const GdkRGBA opaque{1, 1, 1, 1};
    webkit_web_view_set_background_color(w.view, composited ? &clear : &opaque);
    gtk_widget_queue_draw(GTK_WIDGET(w.window));
  }

  void follow_compositing(GdkScreen* screen) {
    if (composing_screen == nullptr) {
      composing_screen = screen;
      g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), this);
    }
  }

  static void on_composited_changed(GdkScreen* screen, gpointer data) {
    const bool composited = gdk_screen_is_composited(screen) != FALSE;
    for (auto& [label, w] : static_cast<Impl*>(data)->windows) {
      if (w.see_through) {
        set_see_through_background(w, composited);
      }
    }
  }

  static gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer /*data*/) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      return FALSE;
    }
    // The page never navigates away from the embedded interface; links go to the opener.
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && is_app_page(uri)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    for (auto& [label, w] : self->windows) {
      if (w.view != view) {
        continue;
      }
      // The first screen is watched for from the moment the page's document exists: it is drawn
      // before the page's fonts and lazily loaded parts have come, which the load's end waits for.
      if (event == WEBKIT_LOAD_COMMITTED && label == kMainWindow && !w.first_screen_watched) {
        w.first_screen_watched = true;
        // The probes first: their answers are then not held up by the pages this one starts.
        start_paint_probes(view);
        self->load_waiting_pages_after(w);
      } else if (event == WEBKIT_LOAD_FINISHED) {
        w.loaded = true;
        auto queued = std::move(w.queued);
        for (const auto& script : queued) {
          self->run_script(w, script);
        }
      }
    }
  }

  void load_page(Window& w) {
    webkit_web_view_load_uri(w.view, (std::string(config::kAppOrigin) + "/index.html").c_str());
  }

  void load_waiting_pages() {
    if (wait_for_main_limit != 0) {
      g_source_remove(wait_for_main_limit);
      wait_for_main_limit = 0;
    }
    for (auto& [label, w] : windows) {
      if (w.waits_for_main) {
        w.waits_for_main = false;
        load_page(w);
      }
    }
  }

  // A hidden main window may draw no frame at all (started minimized): then at once. Otherwise
  // once its first screen is drawn, or after a limit if the page never fills it.
  void load_waiting_pages_after(Window& main) {
    if (!gtk_widget_get_visible(GTK_WIDGET(main.window))) {
      load_waiting_pages();
      return;
    }
    webkit_web_view_call_async_javascript_function(main.view, kFirstScreenDrawn, -1, nullptr,
                                                   nullptr, nullptr, first_screen_wait.get(),
                                                   on_first_screen_drawn, this);
    wait_for_main_limit = g_timeout_add(kWaitForMainLimitMs, on_wait_for_main_limit, this);
  }

  static void on_first_screen_drawn(GObject* source, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &raw);
    const GErrorPtr error{raw};
    const GPtr<JSCValue> held{value};
    // Cancelled: the shell is gone. Any other failure still lets the waiting pages load.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      return;
    }
    static_cast<Impl*>(data)->load_waiting_pages();
  }

  static gboolean on_wait_for_main_limit(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->wait_for_main_limit = 0;
    self->load_waiting_pages();
    return G_SOURCE_REMOVE;
  }

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession* /*session*/,
                                                  gpointer data) {
    auto* self = static_cast<Impl*>(data);
    Window* main = self->find(kMainWindow);
    return main != nullptr ? main->view : nullptr;
  }

  static void on_automation_started(WebKitWebContext* /*ctx*/, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, config::kExecutableName);
    webkit_application_info_set_version(info, config::kVersionMajor, config::kVersionMinor,
                                        config::kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
  }

  GPtr<WebKitUserContentManager> make_content_manager(std::string_view label) {
    auto manager = adopt(webkit_user_content_manager_new());
    std::vector<std::string> scripts{bootstrap_script(label)};
    scripts.insert(scripts.end(), options.user_scripts.begin(), options.user_scripts.end());
    for (const auto& source : scripts) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(manager.get(), script);
      webkit_user_script_unref(script);
    }
    return manager;
  }

  Result<void> build() {
    const std::string data = data_dir(g_get_user_data_dir());
    const std::string cache = data_dir(g_get_user_cache_dir());
    data_manager = adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    local_storage_dir = data + "/localstorage";
    // Each web process measures its memory by reading all of /proc/self/smaps, which with a long
    // list loaded costs tens of milliseconds of CPU; at WebKit's default of every 30 s it was the
    // idle page's largest cost. The page stays far under the limits that reading guards, and
    // system-wide pressure still reaches it at once through the UI process's monitor.
    const GOwned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> pressure{
        webkit_memory_pressure_settings_new()};
    webkit_memory_pressure_settings_set_poll_interval(pressure.get(), kMemoryPollSeconds);
    context = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                    data_manager.get(), "memory-pressure-settings",
                                                    pressure.get(), nullptr)));
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    register_app_scheme(context.get());
    register_ipc_scheme(context.get(), *options.router,
                        [this](WebKitWebView* view) { return label_of(view); });

    if (options.automation) {
      webkit_web_context_set_automation_allowed(context.get(), TRUE);
      g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started),
                       this);
    }

    WebKitWebView* first_view = nullptr;
    for (const WindowLayout& layout : kWindowLayouts) {
      Window w;
      w.label = layout.label;
      auto content = make_content_manager(layout.label);
      // The second view is related to the first so both share one web process.
      GtkWidget* view_widget =
          first_view == nullptr
              ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                        "user-content-manager", content.get(),
                                        "is-controlled-by-automation", options.automation, nullptr))
              : GTK_WIDGET(g_object_new(
                    WEBKIT_TYPE_WEB_VIEW, "related-view", first_view, "user-content-manager",
                    content.get(), "is-controlled-by-automation", options.automation, nullptr));
      w.view = WEBKIT_WEB_VIEW(view_widget);
      (layout.label == kMainWindow ? content_main : content_quick) = std::move(content);

      WebKitSettings* settings = webkit_web_view_get_settings(w.view);
      webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
      webkit_settings_set_enable_developer_extras(settings, config::kTestHooks);
      webkit_settings_set_enable_write_console_messages_to_stdout(settings, config::kTestHooks);
      g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), this);
      g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), this);

      w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
      const std::string title(layout.title);
      gtk_window_set_title(w.window, title.c_str());
      gtk_window_set_default_size(w.window, layout.inner.width, layout.inner.height);
      if (layout.minimum) {
        GdkGeometry hints{};
        hints.min_width = layout.minimum->width;
        hints.min_height = layout.minimum->height;
        gtk_window_set_geometry_hints(w.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
      }
      gtk_window_set_resizable(w.window, layout.resizable);
      if (!layout.resizable) {
        // A fixed window takes its content's size; the web view would otherwise ask for more.
        gtk_widget_set_size_request(view_widget, layout.inner.width, layout.inner.height);
      }
      gtk_window_set_decorated(w.window, layout.decorated);
      gtk_window_set_keep_above(w.window, layout.always_on_top);
      gtk_window_set_skip_taskbar_hint(w.window, layout.skip_taskbar);
      gtk_window_set_skip_pager_hint(w.window, layout.skip_taskbar);
      gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
      if (layout.transparent) {
        // Only where the screen can compose; the page looks right on an opaque background too.
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(w.window));
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
            rgba != nullptr && gdk_screen_is_composited(screen)) {
          gtk_widget_set_visual(GTK_WIDGET(w.window), rgba);
          gtk_widget_set_app_paintable(GTK_WIDGET(w.window), TRUE);
          w.see_through = true;
          set_see_through_background(w, true);
          follow_compositing(screen);
        }
      }
      gtk_container_add(GTK_CONTAINER(w.window), view_widget);
      gtk_widget_show(view_widget);
      g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), this);
      w.releases_cache = layout.releases_cache_when_hidden;
      if (layout.hides_on_blur || layout.releases_cache_when_hidden) {
        g_signal_connect(w.window, "unmap", G_CALLBACK(on_unmap), this);
      }
      if (layout.hides_on_blur) {
        g_signal_connect(w.window, "focus-in-event", G_CALLBACK(on_focus_in), this);
        // After GTK's own handler, so the page has seen the loss before the window hides.
        g_signal_connect_after(w.window, "focus-out-event", G_CALLBACK(on_focus_out), this);
      }

      // The main window's first screen comes first: the other page shares its web process and
      // loads once that screen is drawn.
      if (layout.label == kMainWindow) {
        load_page(w);
      } else {
        w.waits_for_main = true;
      }
      if (layout.visible_at_start && !(layout.label == kMainWindow && options.main_hidden)) {
        gtk_widget_show(GTK_WIDGET(w.window));
      } else {
        gtk_widget_realize(GTK_WIDGET(w.window));
      }
      if (first_view == nullptr) {
        first_view = w.view;
      }
      windows.emplace(w.label, w);
    }
    return {};
  }

  void send_script(Window& w, std::string script) {
    if (w.loaded) {
      run_script(w, script);
    } else {
      w.queued.push_back(std::move(script));
    }
  }

  void run_script(Window& w, const std::string& script) {
    webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
};

Result<std::unique_ptr<GtkShell>> GtkShell::create(ShellOptions options) {
  if (options.router == nullptr) {
    return fail("no command router");
  }
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  if (auto built = impl->build(); !built) {
    return fail(built.error());
  }
  std::unique_ptr<GtkShell> shell(new GtkShell(std::move(impl)));
  shell->impl_->owner = shell.get();
  return shell;
}

GtkShell::GtkShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GtkShell::~GtkShell() = default;

bool GtkShell::exists(std::string_view label) const { return impl_->find(label) != nullptr; }

bool GtkShell::is_visible(std::string_view label) const {
  const auto* w = impl_->find(label);
  return w != nullptr && gtk_widget_get_visible(GTK_WIDGET(w->window));
}

bool GtkShell::is_minimized(std::string_view label) const {
  const auto* w = impl_->find(label);
  if (w == nullptr) {
    return false;
  }
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
  return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool GtkShell::is_maximized(std::string_view label) const {
  const auto* w = impl_->find(label);
  return w != nullptr && gtk_window_is_maximized(w->window);
}

void GtkShell::show(std::string_view label) {
  if (auto* w = impl_->find(label)) {
    gtk_widget_show(GTK_WIDGET(w->window));
  }
}

void GtkShell::hide(std::string_view label) {
  if (auto* w = impl_->find(label)) {
    gtk_widget_hide(GTK_WIDGET(w->window));
  }
}

void GtkShell::set_focus(std::string_view label) {
  auto* w = impl_->find(label);
  if (w == nullptr) {
    return;
  }
  GtkWidget* widget = GTK_WIDGET(w->window);
  gtk_widget_realize(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // Window managers may refuse a focus request that carries no time stamp.
  guint32 stamp = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) {
    stamp = gdk_x11_get_server_time(gdk);
  }
#endif
  gtk_window_present_with_time(w->window, stamp);
  if (gdk != nullptr) {
    gdk_window_focus(gdk, stamp);
  }
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
}

void GtkShell::minimize(std::string_view label) {
  if (auto* w = impl_->find(label)) {
    gtk_window_iconify(w->window);
  }
}

void GtkShell::unminimize(std::string_view label) {
  if (auto* w = impl_->find(label)) {
    gtk_window_deiconify(w->window);
  }
}

void GtkShell::center(std::string_view label) {
  auto* w = impl_->find(label);
  if (w == nullptr) {
    return;
  }
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) {
    return;
  }
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(w->window, &width, &height);
  const int x = area.x + (area.width - width) / 2;
  const int y = area.y + (area.height - height) / 2;
  gtk_window_move(w->window, x, y);
  // GTK skips a move to where it last put a hidden window, though the window manager or another
  // client may have moved it since; the toplevel itself is moved too.
  if (GdkWindow* toplevel = gtk_widget_get_window(GTK_WIDGET(w->window))) {
    gdk_window_move(toplevel, x, y);
  }
}

void GtkShell::toggle_maximize(std::string_view label) {
  if (auto* w = impl_->find(label)) {
    if (gtk_window_is_maximized(w->window)) {
      gtk_window_unmaximize(w->window);
    } else {
      gtk_window_maximize(w->window);
    }
  }
}

void GtkShell::start_dragging(std::string_view label) {
  auto* w = impl_->find(label);
  if (w == nullptr) {
    return;
  }
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(w->window, 1, x, y, GDK_CURRENT_TIME);
}

void GtkShell::request_close(std::string_view label) {
  auto* w = impl_->find(label);
  if (w == nullptr) {
    return;
  }
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
  if (gdk == nullptr) {
    return;
  }
  // The same path as the frame's close button, so the window-event hook decides.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gdk));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void GtkShell::emit_all(std::string_view event, const Json& payload) {
  for (auto& [label, w] : impl_->windows) {
    emit_to(label, event, payload);
  }
}

void GtkShell::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  if (auto* w = impl_->find(label)) {
    impl_->send_script(*w, "window.__BREVORA_IPC__&&window.__BREVORA_IPC__.emit(" +
                               Json(std::string(event)).dump() + "," + payload.dump() + ");");
  }
}

void GtkShell::quit(int status) {
  if (impl_->quitting) {
    return;
  }
  impl_->quitting = true;
  // Gone for the user at once; the process ends once web storage is written.
  std::vector<WebKitWebView*> loaded;
  for (auto& [label, w] : impl_->windows) {
    gtk_widget_hide(GTK_WIDGET(w.window));
    if (w.loaded) {
      loaded.push_back(w.view);
    }
  }
  flush_web_storage(impl_->data_manager.get(), impl_->local_storage_dir, loaded, [this, status] {
    if (quit_handler_) {
      quit_handler_(status);
    }
  });
}

}  // namespace brevora::platform
