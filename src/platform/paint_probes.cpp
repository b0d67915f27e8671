#include "platform/paint_probes.h"

#include "brevora/build_config.h"
#include "lib/gobject_ptr.h"
#include "lib/log.h"
#include "platform/first_screen.h"

namespace brevora::platform {

namespace {

// Not the empty document: the interface's own first screen, drawn.
void report_first_paint(WebKitWebView* view) {
  webkit_web_view_call_async_javascript_function(
      view, kFirstScreenDrawn, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* /*source*/, GAsyncResult* /*result*/, gpointer /*data*/) {
        log_line("first paint");
      },
      nullptr);
}

// For the cached start-up benchmark. A page with no rows only keeps an observer, so the idle
// figures of a signed-out start stay as they were.
void report_list_paint(WebKitWebView* view) {
  static const char kRowsDrawn[] =
      "return new Promise((r) => {"
      "  const drawn = () => requestAnimationFrame(() => requestAnimationFrame(() => r(1)));"
      "  if (document.querySelector('.task-row')) return drawn();"
      "  const watch = new MutationObserver(() => {"
      "    if (!document.querySelector('.task-row')) return;"
      "    watch.disconnect();"
      "    drawn();"
      "  });"
      "  watch.observe(document, { childList: true, subtree: true });"
      "});";
  webkit_web_view_call_async_javascript_function(
      view, kRowsDrawn, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer /*data*/) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        const GErrorPtr failed{error};
        if (value != nullptr) {
          const GPtr<JSCValue> held{value};
          log_line("task list painted");
        }
      },
      nullptr);
}

}  // namespace

void start_paint_probes(WebKitWebView* view) {
  if (!config::kTestHooks || g_getenv("BREVORA_BENCH_FIRST_PAINT") == nullptr) {
    return;
  }
  report_first_paint(view);
  report_list_paint(view);
}

}  // namespace brevora::platform
