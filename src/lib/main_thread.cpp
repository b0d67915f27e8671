#include "lib/main_thread.h"

#include <glib.h>

#include <exception>
#include <string>

#include "lib/log.h"

namespace brevora {

void guarded(const char* where, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    log_line(std::string(where) + ": " + e.what());
  } catch (...) {
    log_line(std::string(where) + ": unknown exception");
  }
}

void post_to_main(std::function<void()> fn) {
  // Always through a source on the default context, never g_main_context_invoke: that runs the
  // closure in place on a thread that can acquire the context, such as a worker between two
  // turns of the loop or after it ended.
  auto* boxed = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        guarded("main-loop task", *static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace brevora
