/*
 * Tests the rules above the login item service with a fake that keeps its switch in memory. The
 * cases cover how the user's own setting overrides the service, how errors are worded, and how the
 * two commands behave through a real router. The last tests run the executable checks on the test
 * program itself and on made-up paths.
 */
#include "startup/login_item.h"

#include <gtest/gtest.h>

#include <optional>

namespace brevora::startup {
namespace {

// Reads and writes can be made to fail separately, each with its own cause, so a write that works
// can be followed by a failing read-back.
struct FakeService final : LoginItemService {
  bool enabled = false;
  std::optional<std::string> read_error;
  std::optional<std::string> write_error;
  std::vector<bool> writes;
  Result<bool> is_enabled() override {
    if (read_error) {
      return fail(*read_error);
    }
    return enabled;
  }
  Result<void> set_enabled(bool on) override {
    // Recorded before the error check, so writes lists attempts, including failed ones.
    writes.push_back(on);
    if (write_error) {
      return fail(*write_error);
    }
    enabled = on;
    return {};
  }
};

DisabledCheck answering(UserDisabled answer) {
  return [answer] { return answer; };
}

TEST(LoginItem, StateFollowsTheServiceAndTheUsersSwitch) {
  struct Case {
    bool enabled;
    UserDisabled check;
    StartupState want;
  };
  // Yes forces off and locked whatever the service says; Unknown gives the same state as No, so a
  // failed check does not lock the switch.
  const Case cases[] = {
      {false, UserDisabled::No, {false, false, "login-item"}},
      {true, UserDisabled::No, {true, false, "login-item"}},
      {true, UserDisabled::Unknown, {true, false, "login-item"}},
      {true, UserDisabled::Yes, {false, true, "login-item"}},
      {false, UserDisabled::Yes, {false, true, "login-item"}},
  };
  for (const auto& c : cases) {
    FakeService service;
    service.enabled = c.enabled;
    auto got = get_startup_state(service, answering(c.check));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.want) << c.enabled << " " << static_cast<int>(c.check);
  }
}

TEST(LoginItem, SwitchingOnWhileTheUserSwitchedItOffReadsLocked) {
  FakeService service;
  auto got = set_startup_enabled(service, answering(UserDisabled::Yes), true);
  ASSERT_TRUE(got);
  // The service is still asked to switch on, although the user's setting decides the state
  // returned.
  EXPECT_EQ(service.writes, std::vector<bool>{true});
  EXPECT_EQ(*got, (StartupState{false, true, "login-item"}));
}

TEST(LoginItem, ErrorsCarryTheirSentence) {
  FakeService unreadable;
  unreadable.read_error = "permission denied";
  // The empty braces pass an empty check, which the rules skip.
  EXPECT_EQ(get_startup_state(unreadable, {}).error(),
            "Could not read the login item: permission denied");
  // The write worked but the read-back did not.
  EXPECT_EQ(set_startup_enabled(unreadable, {}, true).error(),
            "Could not read the login item: permission denied");

  FakeService unwritable;
  unwritable.write_error = "disk full";
  EXPECT_EQ(set_startup_enabled(unwritable, {}, true).error(),
            "Could not change the login item: disk full");
}

TEST(LoginItem, Commands) {
  StartupBackend backend{std::make_unique<FakeService>(), answering(UserDisabled::No)};
  CommandRouter router;
  register_startup_commands(router, backend);
  auto call = [&](const char* name, const Json& args) {
    std::optional<CommandResult> out;
    // The handlers are synchronous, so the callback is expected to have run when dispatch returns;
    // the dereference below needs out to be filled.
    router.dispatch(name, args, CallContext{"main"}, [&](CommandResult r) { out = std::move(r); });
    return *out;
  };
  auto initial = call("get_startup_state", Json::object());
  ASSERT_TRUE(initial);
  EXPECT_EQ(std::get<Json>(*initial).dump(),
            R"({"enabled":false,"locked":false,"mechanism":"login-item"})");
  auto on = call("set_startup_enabled", {{"enabled", true}});
  ASSERT_TRUE(on);
  EXPECT_EQ(std::get<Json>(*on),
            (Json{{"enabled", true}, {"locked", false}, {"mechanism", "login-item"}}));
  // A string or a missing argument must be refused before the service is reached; the single entry
  // in writes below confirms it.
  EXPECT_FALSE(call("set_startup_enabled", {{"enabled", "true"}}));
  EXPECT_FALSE(call("set_startup_enabled", Json::object()));
  EXPECT_EQ(static_cast<FakeService&>(*backend.service).writes, std::vector<bool>{true});
}

TEST(LoginItem, RunningExecutableIsAbsoluteAndExists) {
  auto exe = checked_executable(running_executable_path);
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_TRUE(exe->is_absolute());
  // The running file is this test program, so its built name has to stay startup_test.
  EXPECT_EQ(exe->filename(), "startup_test");
}

TEST(LoginItem, ExecutableMustBeAbsoluteAndExist) {
  // Being absolute is tested before existence, so this error does not depend on which files are
  // present.
  auto relative = checked_executable([] { return Result<std::string>("bin/brevora-tasks"); });
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "the executable path is not absolute: bin/brevora-tasks");
  auto missing =
      checked_executable([] { return Result<std::string>("/nonexistent/brevora-tasks"); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the executable does not exist: /nonexistent/brevora-tasks");
}

}  // namespace
}  // namespace brevora::startup
