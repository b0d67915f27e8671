#pragma once
// The scheme the interface is served from (config::kAppScheme): every path answers an embedded
// asset, unknown ones index.html, inflated as WebKit reads. Main thread only.

#include <webkit2/webkit2.h>

namespace brevora::platform {

// Registers the scheme on `context` as secure and CORS-enabled.
void register_app_scheme(WebKitWebContext* context);

}  // namespace brevora::platform
