#include "app/app.h"

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/launch_args.h"
#include "app/test_probes.h"
#include "brevora/build_config.h"
#include "fetchbytes/fetch_bytes.h"
#include "hotkey/hotkey_backend.h"
#include "hotkey/quick_add_hotkey.h"
#include "install/user_install.h"
#include "lib/command_router.h"
#include "lib/log.h"
#include "lib/task_runtime.h"
#include "lib/windows/window_operations.h"
#include "loopback/loopback_commands.h"
#include "platform/application.h"
#include "platform/gtk_shell.h"
#include "platform/portal_appearance.h"
#include "services/gtk_desktop_services.h"
#include "services/http_bridge.h"
#include "services/link_click_script.h"
#include "services/platform_services.h"
#include "session_store/session_store_commands.h"
#include "startup/login_item.h"
#include "tray/sni_tray.h"
#include "tray/tray.h"
#include "updater/updater_commands.h"

namespace brevora {
namespace {

// How long the end of the process waits for commands still running after the loop ends.
constexpr std::chrono::seconds kTasksAtExitLimit{3};

// --install / --uninstall: the per-user copy, on the terminal; no display, no instance.
int manage_user_install(LaunchAction action) {
  if (action == LaunchAction::Conflict) {
    std::fputs("brevora-tasks: give either --install or --uninstall, not both\n", stderr);
    return 2;
  }
  const auto dirs = install::UserDirs::from_environment();
  Result<std::string> done;
  if (action == LaunchAction::Install) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
      std::fprintf(stderr, "brevora-tasks: could not install: could not find this program: %s\n",
                   ec.message().c_str());
      return 1;
    }
    done = install::install_for_user(exe.parent_path().parent_path(), dirs);
  } else {
    done = install::uninstall_for_user(dirs);
  }
  if (!done) {
    std::fprintf(stderr, "brevora-tasks: could not %s: %s\n",
                 action == LaunchAction::Install ? "install" : "uninstall", done.error().c_str());
    return 1;
  }
  std::fputs(done->c_str(), stdout);
  return 0;
}

bool automation_requested() {
  // Only a test build, and only when WebKitWebDriver started this process.
  return config::kAutomation && std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
}

int start(int argc, char** argv) {
  // WebKit's DMA-BUF renderer costs about 40% more memory than the shared-memory path when
  // rendering in software, and a tray companion draws little; an explicit setting still wins.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  const std::vector<std::string> args(argv, argv + argc);
  if (const auto action = launch_action(args); action != LaunchAction::Run) {
    return manage_user_install(action);
  }
  // Without a display GTK would end the process with its own message; say it our way.
  if (auto display = platform::open_display(); !display) {
    log_line("error while running Brevora Tasks: " + display.error());
    return 1;
  }
  CommandRouter router;
  std::vector<std::string> user_scripts;

  // The secure store binds in the background while the instance claim and the windows go on;
  // the interface's first call waits for it.
  session_store::SessionStore sessions = session_store::bind_session_store();

  // Single instance: a second launch hands its arguments over and ends here.
  auto app = platform::Application::claim(config::kIdentifier);
  if (!app) {
    log_line(std::string("error while running ") + config::kProductName +
             ": the application could not be registered");
    return 1;
  }
  if (app->is_remote()) {
    return app->run(argc, argv, {});
  }

  // The updater; its progress events reach the windows once they exist.
  WindowHost* window_host = nullptr;
  register_updater_commands(
      router, [&window_host] { return window_host; }, [&app] { app->release_instance_name(); });
  // The external opener with the link-click script, the clipboard, desktop notifications
  // and the HTTP bridge.
  // A click on a notification shows the main window and tells its page where to go.
  const auto desktop = services::make_gtk_desktop_services([&window_host](const std::string& to) {
    if (window_host != nullptr) {
      windows::show_main(*window_host);
      window_host->emit_to(kMainWindow, "notification-action", Json{{"target", to}});
    }
  });
  services::register_opener_commands(router, desktop);
  user_scripts.emplace_back(services::kLinkClickScript);
  services::register_clipboard_commands(router, desktop);
  services::register_notification_commands(router, desktop);
  services::register_http_bridge_commands(router);
  // The global-hotkey service of the display GTK opened (nothing registered yet) and launch at
  // login.
  const std::unique_ptr<hotkey::HotkeyBackend> hotkeys =
      hotkey::make_platform_hotkey_backend(std::string(config::kIdentifier));
  startup::StartupBackend login_item = startup::make_platform_startup_backend();
  tray::Tray tray;

  // Shared shell state, empty.
  AppState state;

  // The remaining commands, then the windows and the event loop.
  loopback::register_loopback_commands(router, state.sign_in);
  session_store::register_session_store_commands(router, sessions);
  fetchbytes::register_fetch_bytes_commands(router);
  services::register_app_info_commands(router);
  windows::register_window_commands(router, [&window_host] { return window_host; });
  tray::register_tray_commands(router, tray);
  hotkey::register_hotkey_commands(router, state.hotkey);
  startup::register_startup_commands(router, login_item);
  if (config::kTestHooks) {
    register_test_probes(router);
  }

  // The desktop's dark style and reduced motion, followed from before the windows exist.
  std::unique_ptr<platform::PortalAppearance> appearance;
  platform::ApplicationHooks hooks;
  hooks.build = [&]() {
    appearance = platform::PortalAppearance::follow();
    auto shell = platform::GtkShell::create(
        {.router = &router,
         .user_scripts = user_scripts,
         .automation = automation_requested(),
         // Started minimized, the main window is created hidden rather than shown and hidden.
         .main_hidden = wants_minimized(args)});
    if (shell) {
      window_host = shell->get();
    }
    return shell;
  };
  hooks.setup = [&](platform::GtkShell& shell) -> Result<void> {
    // Tray, then the quick-add hotkey, then --minimized.
    if (auto built = tray.build(shell, tray::build_sni_tray); !built) {
      return built;
    }
    hotkey::register_quick_add_shortcut(*hotkeys, state.hotkey, shell,
                                        [&shell] { windows::show_quick_add(shell); });
    if (wants_minimized(args)) {
      shell.hide(kMainWindow);
    }
    return {};
  };
  hooks.second_instance = [](platform::GtkShell& shell) { windows::show_main(shell); };
  const int status = app->run(argc, argv, std::move(hooks));

  // Tasks may still hold AppState, the tray or the stores declared above: end the sign-in wait,
  // then let running tasks finish before any of those go. Their answers have no page to reach.
  state.sign_in.cancel();
  if (!TaskRuntime::shared().stop(kTasksAtExitLimit)) {
    log_line("tasks still running at exit; leaving without tearing down");
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace

void run(int argc, char** argv) { std::exit(start(argc, argv)); }

}  // namespace brevora
