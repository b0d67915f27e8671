#pragma once
// Registration of the platform-service commands the interface may call, one function per
// start-up step. Names carry a dot so they stay apart from the shell's own command table.
//
//   opener.open_url {url}                        → null
//   clipboard.write_text {text}                  → null
//   notification.permission {}                   → "granted" | "denied"
//   notification.request_permission {}           → "granted" | "denied"
//   notification.show {title, body?, target?}    → null (target: where a click on it leads)
//   app.name {} / app.version {} / app.identifier {} → text

#include <memory>
#include <vector>

#include "lib/command_router.h"
#include "services/desktop_services.h"
#include "services/url_rules.h"

namespace brevora::services {

void register_opener_commands(CommandRouter& router, std::shared_ptr<DesktopServices> desktop,
                              std::vector<Origin> allowed = opener_origins());
void register_clipboard_commands(CommandRouter& router, std::shared_ptr<DesktopServices> desktop);
void register_notification_commands(CommandRouter& router,
                                    const std::shared_ptr<DesktopServices>& desktop);
void register_app_info_commands(CommandRouter& router);

}  // namespace brevora::services
