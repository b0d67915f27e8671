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
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded("main-loop task", *static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace brevora
