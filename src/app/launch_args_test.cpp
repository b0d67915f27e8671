/*
 * Table tests for the two readers of the process arguments, which look for whole arguments and
 * never for parts of them. They differ on the program path: the minimized check includes it, while
 * the install check starts after it.
 */
#include "app/launch_args.h"

#include <gtest/gtest.h>

namespace brevora {
namespace {

TEST(LaunchArgs, OnlyTheExactFlagMinimizes) {
  struct Case {
    std::vector<std::string> args;
    bool minimized;
  };
  const Case cases[] = {
      {{"/usr/bin/brevora-tasks"}, false},
      {{"/usr/bin/brevora-tasks", "--minimized"}, true},
      {{"/usr/bin/brevora-tasks", "--other", "--minimized"}, true},
      {{"/usr/bin/brevora-tasks", "--Minimized"}, false},
      {{"/usr/bin/brevora-tasks", "--minimized=1"}, false},
      {{"/usr/bin/brevora-tasks", "-minimized"}, false},
      {{"/usr/bin/brevora-tasks", "--minimized "}, false},
      {{"--minimized"}, true},  // the program path is walked too
  };
  // The failing argument list is printed, since the line number is the same for every row.
  for (const auto& c : cases) {
    EXPECT_EQ(wants_minimized(c.args), c.minimized) << testing::PrintToString(c.args);
  }
}

TEST(LaunchArgs, InstallAndUninstallAreExactFlagsAfterTheProgram) {
  struct Case {
    std::vector<std::string> args;
    LaunchAction action;
  };
  // Near misses such as "--Install" or "--install=yes" must fall back to Run, so the app starts
  // normally. Both flags together give Conflict rather than letting one win.
  const Case cases[] = {
      {{"brevora-tasks"}, LaunchAction::Run},
      {{"brevora-tasks", "--minimized"}, LaunchAction::Run},
      {{"brevora-tasks", "--install"}, LaunchAction::Install},
      {{"brevora-tasks", "--minimized", "--uninstall"}, LaunchAction::Uninstall},
      {{"brevora-tasks", "--install", "--uninstall"}, LaunchAction::Conflict},
      {{"brevora-tasks", "--Install"}, LaunchAction::Run},
      {{"brevora-tasks", "--install=yes"}, LaunchAction::Run},
      {{"--install"}, LaunchAction::Run},  // a program path that happens to read so
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launch_action(c.args), c.action) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace brevora
