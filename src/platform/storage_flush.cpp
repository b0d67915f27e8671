/*
 * Runs a chain of asynchronous steps on the main loop and then calls done: a trivial script in
 * each loaded view, one local-storage fetch, then polling until no database is being written. A
 * timer started first cuts the chain short if it takes too long. All steps share one Settle
 * through reference counting, and whichever path reaches finish() first wins.
 */
#include "platform/storage_flush.h"

#include <memory>
#include <utility>

#include "lib/gobject_ptr.h"
#include "lib/log.h"
#include "platform/web_storage.h"

namespace brevora::platform {

namespace {

// How long ending waits at most for web storage, and how often it looks.
constexpr guint kSettleBoundMs = 3000;
// The first look comes one interval after the fetch; with a bound of 3000 ms there is room for at
// most 150 looks.
constexpr guint kSettlePollMs = 20;

// A non-empty done means the wait is still on; the callbacks test it to see whether they came too
// late.
struct Settle {
  GPtr<WebKitWebsiteDataManager> manager;
  std::string local_storage_dir;
  std::function<void()> done;
  int scripts = 0;
  guint poll = 0;
  guint bound = 0;

  void finish() {
    if (!done) {
      return;
    }
    if (poll != 0) {
      g_source_remove(poll);
    }
    if (bound != 0) {
      g_source_remove(bound);
    }
    poll = bound = 0;
    // Moved out and cleared before the call, so a second finish(), even one made from inside the
    // callback, does nothing.
    auto run = std::move(done);
    done = nullptr;
    run();
  }
};
using SettleRef = std::shared_ptr<Settle>;

void settle_storage_side(const SettleRef& settle) {
  if (!settle->done) {
    return;
  }
  webkit_website_data_manager_fetch(
      settle->manager.get(), WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr,
      [](GObject* manager, GAsyncResult* result, gpointer data) {
        // Takes back the heap-allocated reference passed as callback data, which keeps the Settle
        // alive until this returns.
        std::unique_ptr<SettleRef> held(static_cast<SettleRef*>(data));
        GList* entries = webkit_website_data_manager_fetch_finish(
            WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
        g_list_free_full(entries, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        Settle& s = **held;
        // The bound may have run out while the fetch was under way; no poll should start after
        // that.
        if (!s.done) {
          return;
        }
        s.poll = g_timeout_add_full(
            G_PRIORITY_DEFAULT, kSettlePollMs,
            [](gpointer d) -> gboolean {
              Settle& again = **static_cast<SettleRef*>(d);
              if (local_storage_writing(again.local_storage_dir)) {
                return G_SOURCE_CONTINUE;
              }
              // This source is removed by the return value below, so its id is cleared first to
              // keep finish() from removing it too.
              again.poll = 0;
              again.finish();
              return G_SOURCE_REMOVE;
            },
            new SettleRef(*held), [](gpointer d) { delete static_cast<SettleRef*>(d); });
      },
      new SettleRef(settle));
}

}  // namespace

void flush_web_storage(WebKitWebsiteDataManager* manager, std::string local_storage_dir,
                       const std::vector<WebKitWebView*>& loaded_views,
                       std::function<void()> done) {
  auto settle = std::make_shared<Settle>();
  settle->manager = retain(manager);
  settle->local_storage_dir = std::move(local_storage_dir);
  settle->done = std::move(done);
  settle->bound = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kSettleBoundMs,
      [](gpointer data) -> gboolean {
        auto& held = *static_cast<SettleRef*>(data);
        // Cleared for the same reason as the poll id: the running timer ends itself.
        held->bound = 0;
        log_line("ending before web storage was confirmed on disk");
        held->finish();
        return G_SOURCE_REMOVE;
      },
      new SettleRef(settle), [](gpointer data) { delete static_cast<SettleRef*>(data); });
  for (WebKitWebView* view : loaded_views) {
    ++settle->scripts;
    webkit_web_view_evaluate_javascript(
        view, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<SettleRef> held(static_cast<SettleRef*>(data));
          GError* error = nullptr;
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                           result, &error)) {
            g_object_unref(value);
          }
          g_clear_error(&error);
          // A failed script counts as well, so a broken page does not hold things up until the
          // bound. With two views the count goes 2, 1, 0, and the last answer moves on.
          if (--(*held)->scripts == 0) {
            settle_storage_side(*held);
          }
        },
        new SettleRef(settle));
  }
  // With no loaded views no script callback will come, so the storage step starts here.
  if (settle->scripts == 0) {
    settle_storage_side(settle);
  }
}

}  // namespace brevora::platform
