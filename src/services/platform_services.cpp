/*
 * Connects named router commands to the desktop: opening links, copying text, showing
 * notifications and reporting the app's identity. Each register function stores handlers that own
 * what they need, so they keep working after it returns. A handler reads its JSON arguments, calls
 * the desktop service and turns a failure into an error text for the caller.
 */
#include "services/platform_services.h"

#include "brevora/build_config.h"

namespace brevora::services {

namespace {

// Returns a reference into args, valid only as long as args is. Throws if the argument is missing
// or not text, so it is used on those declared as Text or checked beforehand.
const std::string& text_arg(const Json& args, const char* name) {
  return args.at(name).get_ref<const std::string&>();
}

// An optional text argument: empty when missing or null.
Result<std::string> optional_text(const Json& args, const char* command, const char* name) {
  if (!args.contains(name) || args.at(name).is_null()) {
    return std::string();
  }
  if (!args.at(name).is_string()) {
    return fail(mistyped_argument_text(command, name, ArgType::Text));
  }
  return text_arg(args, name);
}

}  // namespace

void register_opener_commands(CommandRouter& router, std::shared_ptr<DesktopServices> desktop,
                              std::vector<Origin> allowed) {
  router.add_sync("opener.open_url", {{"url", ArgType::Text}},
                  [desktop = std::move(desktop), allowed = std::move(allowed)](
                      const Json& args, const CallContext&) -> CommandResult {
                    const std::string& url = text_arg(args, "url");
                    // The check comes before the desktop sees the URL; a refused one is named in
                    // the error.
                    if (!opener_allows(url, allowed)) {
                      return fail("opener.open_url: url not in the allowlist: " + url);
                    }
                    if (auto ok = desktop->open_url(url); !ok) {
                      return fail("Could not open the link: " + ok.error());
                    }
                    return null_result();
                  });
}

void register_clipboard_commands(CommandRouter& router, std::shared_ptr<DesktopServices> desktop) {
  router.add_sync(
      "clipboard.write_text", {{"text", ArgType::Text}},
      [desktop = std::move(desktop)](const Json& args, const CallContext&) -> CommandResult {
        if (auto ok = desktop->write_clipboard_text(text_arg(args, "text")); !ok) {
          return fail("Could not copy to the clipboard: " + ok.error());
        }
        return null_result();
      });
}

void register_notification_commands(CommandRouter& router,
                                    const std::shared_ptr<DesktopServices>& desktop) {
  // There is no prompt on this desktop: asking answers the same as querying.
  for (const char* name : {"notification.permission", "notification.request_permission"}) {
    // Copies the shared pointer because the loop registers two handlers; a move would leave the
    // second with none.
    router.add_async(name, {}, [desktop](const Json&, const CallContext&) -> CommandResult {
      return CommandValue{Json(desktop->notification_server_available() ? "granted" : "denied")};
    });
  }
  router.add_async(
      "notification.show", {{"title", ArgType::Text}},
      [desktop](const Json& args, const CallContext&) -> CommandResult {
        // These two are optional and not in the declared list above, so their type is checked
        // here. Missing or null becomes empty text, while a number is an error. If both are wrong,
        // the body is reported.
        auto body = optional_text(args, "notification.show", "body");
        auto target = optional_text(args, "notification.show", "target");
        if (!body || !target) {
          return fail(!body ? body.error() : target.error());
        }
        if (auto ok = desktop->show_notification(text_arg(args, "title"), *body, *target); !ok) {
          return fail("Could not show the notification: " + ok.error());
        }
        return null_result();
      });
}

void register_app_info_commands(CommandRouter& router) {
  for (const auto& [name, value] :
       {std::pair{"app.name", config::kProductName}, std::pair{"app.version", config::kVersion},
        std::pair{"app.identifier", config::kIdentifier}}) {
    // Each handler keeps its own string copy, since the loop's pair is gone by the time a command
    // arrives.
    router.add_sync(name, {}, [v = std::string(value)](const Json&, const CallContext&) {
      return CommandResult{CommandValue{Json(v)}};
    });
  }
}

}  // namespace brevora::services
