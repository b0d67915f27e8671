// The floor to compare the app against: one GTK window with a WebKitGTK view showing an empty
// page. Prints "first paint" on stderr once the first frame is drawn, like the app's bench hook.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

void on_painted(GObject* /*source*/, GAsyncResult* /*result*/, gpointer /*data*/) {
  std::fputs("first paint\n", stderr);
  std::fflush(stderr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
  if (event == WEBKIT_LOAD_FINISHED) {
    webkit_web_view_call_async_javascript_function(
        view,
        "return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => "
        "r(1))));",
        -1, nullptr, nullptr, nullptr, nullptr, on_painted, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>",
                            nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
