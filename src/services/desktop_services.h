#pragma once
// The desktop facilities behind the opener, clipboard and notification commands. The commands
// hold the rules (allowlists, texts); a backend does the platform calls.

#include <string>

#include "lib/result.h"

namespace brevora::services {

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  // Main thread. Hands the URL to the default handler (or to the BREVORA_OPENER command).
  virtual Result<void> open_url(const std::string& url) = 0;
  // Main thread.
  virtual Result<void> write_clipboard_text(const std::string& text) = 0;
  // Any thread (blocking). Whether a notification server answers on the session bus.
  virtual bool notification_server_available() = 0;
  // Any thread (blocking). A non-empty `target` is handed back when the user clicks the
  // notification, where the server offers actions.
  virtual Result<void> show_notification(const std::string& title, const std::string& body,
                                         const std::string& target) = 0;
};

}  // namespace brevora::services
