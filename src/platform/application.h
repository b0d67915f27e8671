#pragma once
// The application object: single-instance guard on the session bus and the GTK event loop.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/result.h"
#include "platform/gtk_shell.h"

namespace brevora::platform {

struct ApplicationHooks {
  // Builds the shell (both windows) once GTK is up; an error ends start-up.
  std::function<Result<std::unique_ptr<GtkShell>>()> build;
  // Called once after both windows exist, before the first event is delivered.
  std::function<Result<void>(GtkShell&)> setup;
  // Called in the running instance when the application is started again, or activated by the
  // desktop's launcher.
  std::function<void(GtkShell&)> second_instance;
};

// Initialises GTK on the display; fails when there is none. Call before anything else touches
// GTK: otherwise GTK's own start-up ends the process with a message of its own.
Result<void> open_display();

class Application {
 public:
  // Claims the single-instance name. When another instance owns it, `is_remote()` holds and
  // run() hands it this process's arguments and returns. With no session bus the guard is
  // skipped and the application starts normally.
  static std::unique_ptr<Application> claim(const std::string& id);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  bool is_remote() const;
  // Gives up the single-instance name, so that a process started next becomes the primary
  // instance instead of handing over to this one (a restart into an update). Main thread;
  // failures are logged.
  void release_instance_name();
  // Runs the event loop until quit; returns the exit status.
  int run(int argc, char** argv, ApplicationHooks hooks);

  struct Impl;

 private:
  explicit Application(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brevora::platform
