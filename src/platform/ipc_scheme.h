#pragma once
// The `ipc:` scheme on a WebKit context: each request becomes one call on the command router
// and ends in exactly one response, whatever happens on the way (see ipc_transport.h for what
// is sent). Main thread only; WebKit's request objects are released on the main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "lib/command_router.h"

namespace brevora::platform {

// The label of the window whose page sent a request; empty for none.
using LabelOfView = std::function<std::string(WebKitWebView*)>;

// Registers the scheme on `context` as secure and CORS-enabled. `router` must outlive the
// context.
void register_ipc_scheme(WebKitWebContext* context, const CommandRouter& router,
                         LabelOfView label_of);

}  // namespace brevora::platform
