#pragma once
// Ending without losing the pages' last local-storage writes. WebKit commits them in batches
// some hundreds of milliseconds late, so `done` runs only once they are on disk (or after a
// bound, so the app always ends): a script round trip to each loaded page puts its writes on
// their way, a data-manager round trip lets the storage side take them in, and then no database
// may be mid-write (see web_storage.h).
//
// Main thread only; `done` runs once, on the main loop.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace brevora::platform {

void flush_web_storage(WebKitWebsiteDataManager* manager, std::string local_storage_dir,
                       const std::vector<WebKitWebView*>& loaded_views, std::function<void()> done);

}  // namespace brevora::platform
