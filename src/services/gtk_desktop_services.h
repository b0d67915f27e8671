#pragma once
// DesktopServices on this desktop: GIO's default handler (or the BREVORA_OPENER command), the
// GTK clipboard, and org.freedesktop.Notifications on the session bus.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/desktop_services.h"

namespace brevora::services {

// A notification's body as it goes to the server: service text is never markup, so where the
// server renders body markup the text is escaped as g_markup_escape_text does; elsewhere it goes
// unchanged. Text that is not valid UTF-8 has its bad bytes replaced first.
std::string notification_body(std::string_view text, bool server_renders_markup);

// Called on the main thread with the target of a notification whose default action the user
// invoked (a click on it).
using NotificationActionHandler = std::function<void(const std::string& target)>;

// Asks the server's capabilities once, with the first notification shown. Made on the main
// thread; without a handler no action is listened for.
std::shared_ptr<DesktopServices> make_gtk_desktop_services(
    NotificationActionHandler on_action = {});

}  // namespace brevora::services
