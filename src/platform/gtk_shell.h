#pragma once
// The window shell on GTK 3 + WebKitGTK: both windows on one web context (with the asset and
// `ipc:` schemes, see app_scheme.h and ipc_scheme.h), and the WindowHost operations.
// Main thread only. Built whole by create() or not at all.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/command_router.h"
#include "lib/result.h"
#include "lib/windows/window_host.h"

namespace brevora::platform {

struct ShellOptions {
  const CommandRouter* router = nullptr;
  // Scripts injected at document start into every page, after the shell's own bootstrap.
  std::vector<std::string> user_scripts;
  // Let WebKitWebDriver automate the views (test builds started by the driver only).
  bool automation = false;
  // Create the main window hidden (started minimized): it is never mapped until shown.
  bool main_hidden = false;
};

class GtkShell final : public WindowHost {
 public:
  static Result<std::unique_ptr<GtkShell>> create(ShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  bool exists(std::string_view label) const override;
  bool is_visible(std::string_view label) const override;
  bool is_minimized(std::string_view label) const override;
  bool is_maximized(std::string_view label) const override;
  void show(std::string_view label) override;
  void hide(std::string_view label) override;
  void set_focus(std::string_view label) override;
  void minimize(std::string_view label) override;
  void unminimize(std::string_view label) override;
  void center(std::string_view label) override;
  void toggle_maximize(std::string_view label) override;
  void start_dragging(std::string_view label) override;
  void request_close(std::string_view label) override;
  void emit_all(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  void quit(int status) override;

  // Called by quit(); the application loop installs it.
  void set_quit_handler(std::function<void(int)> handler) { quit_handler_ = std::move(handler); }

  struct Impl;

 private:
  explicit GtkShell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::function<void(int)> quit_handler_;
};

}  // namespace brevora::platform
