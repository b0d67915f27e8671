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
  for (const auto& c : cases) {
    EXPECT_EQ(wants_minimized(c.args), c.minimized) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace brevora
