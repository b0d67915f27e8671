#pragma once
// DesktopServices on this desktop: GIO's default handler (or the BREVORA_OPENER command), the
// GTK clipboard, and org.freedesktop.Notifications on the session bus.

#include <memory>

#include "services/desktop_services.h"

namespace brevora::services {

std::shared_ptr<DesktopServices> make_gtk_desktop_services();

}  // namespace brevora::services
