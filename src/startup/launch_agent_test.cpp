/*
 * Checks the macOS launch agent without needing macOS: the plist text is compared and parsed, the
 * service writes into a temporary home, and the launchd check reads canned process output. One
 * test joins these parts by passing a check built on the fake runner to the shared startup rules.
 * The last test uses the real runner with sh and expects launchctl to be unavailable where it
 * runs.
 */
#include "startup/launch_agent.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <map>

#include "startup/testing/temp_dir.h"

namespace brevora::startup {
namespace {

using testing::read_text;
using testing::TempDir;

// Canned answers per program; a program without one cannot be started.
struct FakeRunner final : ProcessRunner {
  // Keyed by program name alone; the arguments do not choose the answer and show up in calls
  // instead.
  std::map<std::string, Result<ProcessOutput>> answers;
  std::vector<std::string> calls;
  Result<ProcessOutput> run(const std::string& program,
                            const std::vector<std::string>& args) override {
    std::string call = program;
    for (const auto& a : args) {
      call += " " + a;
    }
    // Recorded before the lookup, so an attempt to start a program without an answer is kept too.
    calls.push_back(call);
    auto it = answers.find(program);
    if (it == answers.end()) {
      return fail("No such file or directory");
    }
    return it->second;
  }
};

Result<ProcessOutput> output(int status, std::string out) {
  return ProcessOutput{status, std::move(out)};
}

// Puts another service ahead of the wanted one, and has a header and a closing brace without
// arrows that the parser must skip.
const char* const kListing =
    "disabled services = {\n"
    "\t\"com.apple.Siri.agent\" => disabled\n"
    "\t\"Brevora Tasks\" => disabled\n"
    "}\n";

TEST(LaunchAgent, PlistCarriesTheThreeKeys) {
  const std::string plist =
      launch_agent_plist("Brevora Tasks", "/Applications/Brevora Tasks.app/Contents/MacOS/brevora");
  EXPECT_NE(plist.find("<key>Label</key>\n  <string>Brevora Tasks</string>"), std::string::npos);
  EXPECT_NE(
      plist.find("<key>ProgramArguments</key>\n  <array>\n"
                 "    <string>/Applications/Brevora Tasks.app/Contents/MacOS/brevora</string>\n"
                 "    <string>--minimized</string>\n  </array>"),
      std::string::npos);
  EXPECT_NE(plist.find("<key>RunAtLoad</key>\n  <true/>"), std::string::npos);
  // Well-formed XML whatever the path holds.
  const std::string odd = launch_agent_plist("Brevora Tasks", "/Apps/R&D <beta>/\"q\"/it's");
  // The path holds all five characters that the escaping replaces.
  EXPECT_NE(odd.find("<string>/Apps/R&amp;D &lt;beta&gt;/&quot;q&quot;/it&apos;s</string>"),
            std::string::npos);
  // With no callbacks set, the parser does nothing but check that the markup is well formed.
  GMarkupParser parser{};
  GMarkupParseContext* ctx =
      g_markup_parse_context_new(&parser, G_MARKUP_IGNORE_QUALIFIED, nullptr, nullptr);
  // Parsing starts at the plist element, leaving out the XML declaration and the DOCTYPE.
  const auto body = odd.substr(odd.find("<plist"));
  // The end call runs only if the parse succeeded, and it catches elements left open.
  EXPECT_TRUE(
      g_markup_parse_context_parse(ctx, body.data(), static_cast<gssize>(body.size()), nullptr) &&
      g_markup_parse_context_end_parse(ctx, nullptr));
  g_markup_parse_context_free(ctx);
}

TEST(LaunchAgent, ServiceWritesAndDeletesTheAgentFile) {
  TempDir home;
  // The service refuses an executable that is not an existing regular file, so an empty one is
  // created first.
  const auto exe = home.write("Brevora Tasks.app/Contents/MacOS/brevora", "");
  const auto plist = launch_agent_path(home.path(), kLaunchAgentLabel);
  EXPECT_EQ(plist, home.path() / "Library/LaunchAgents/Brevora Tasks.plist");
  LaunchAgentService service(plist, std::string(kLaunchAgentLabel),
                             [&] { return Result<std::string>(exe.string()); });

  EXPECT_EQ(login_item_get(service), (StartupState{false, false, "login-item"}));
  EXPECT_EQ(login_item_set(service, true), (StartupState{true, false, "login-item"}));
  EXPECT_EQ(read_text(plist), launch_agent_plist("Brevora Tasks", exe.string()));
  EXPECT_EQ(login_item_set(service, false), (StartupState{false, false, "login-item"}));
  // Switching off again finds no file to delete and must still succeed.
  EXPECT_EQ(login_item_set(service, false), (StartupState{false, false, "login-item"}));
  EXPECT_FALSE(std::filesystem::exists(plist));

  // The relative path is refused before the write, and the error shows the bare cause joined to
  // the sentence that login_item_set adds.
  LaunchAgentService broken(plist, std::string(kLaunchAgentLabel),
                            [] { return Result<std::string>("relative/brevora"); });
  EXPECT_EQ(
      login_item_set(broken, true).error(),
      "Could not change the login item: the executable path is not absolute: relative/brevora");
}

TEST(LaunchAgent, PrintDisabledListing) {
  struct Case {
    const char* listing;
    UserDisabled want;
  };
  // The rows vary quoting, spacing and line ends around one label. Yes needs an exact name and the
  // whole value to be disabled; different case, a longer name, a second arrow or no arrow gives
  // No.
  const Case cases[] = {
      {kListing, UserDisabled::Yes},
      {"\"Brevora Tasks\" => disabled", UserDisabled::Yes},
      {"\"Brevora Tasks\" => disabled\r\n", UserDisabled::Yes},
      {"   \"Brevora Tasks\"   =>    disabled   \n", UserDisabled::Yes},
      {"Brevora Tasks => disabled\n", UserDisabled::Yes},
      {"\"\"Brevora Tasks\"\" => disabled\n", UserDisabled::Yes},
      {"\"Brevora Tasks\" => enabled\n", UserDisabled::No},
      {"\"brevora tasks\" => disabled\n", UserDisabled::No},
      {"\"Brevora Tasks Helper\" => disabled\n", UserDisabled::No},
      {"\"Brevora Tasks\" => disabled => x\n", UserDisabled::No},
      {"\"Brevora Tasks\" disabled\n", UserDisabled::No},
      {"\"Brevora Tasks\" => disabled\r\r\n", UserDisabled::Yes},
      {"", UserDisabled::No},
      {"disabled services = {\n}\n", UserDisabled::No},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_print_disabled(c.listing, "Brevora Tasks"), c.want) << c.listing;
  }
}

TEST(LaunchAgent, IsUserDisabledAsksLaunchdForThisUser) {
  struct Case {
    const char* name;
    // nullopt leaves the program without an answer, so starting it fails.
    std::optional<Result<ProcessOutput>> id;
    std::optional<Result<ProcessOutput>> launchctl;
    UserDisabled want;
  };
  // A failure of either program must give Unknown, even where the text it printed would have been
  // usable. Invalid bytes are tolerated in the launchctl listing but not in the output of id.
  const Case cases[] = {
      {"listed disabled", output(0, "501\n"), output(0, kListing), UserDisabled::Yes},
      {"listed enabled", output(0, "501\n"), output(0, "\"Brevora Tasks\" => enabled\n"),
       UserDisabled::No},
      {"not listed", output(0, "501"), output(0, "disabled services = {\n}\n"), UserDisabled::No},
      {"invalid bytes elsewhere", output(0, "501\n"),
       output(0, "\"\xff\xfe\" => disabled\n\"Brevora Tasks\" => disabled\n"), UserDisabled::Yes},
      {"id missing", std::nullopt, output(0, kListing), UserDisabled::Unknown},
      {"id fails", output(1, "501\n"), output(0, kListing), UserDisabled::Unknown},
      {"id not UTF-8", output(0, "50\xff\n"), output(0, kListing), UserDisabled::Unknown},
      {"id blank", output(0, " \n\t"), output(0, kListing), UserDisabled::Unknown},
      {"launchctl missing", output(0, "501\n"), std::nullopt, UserDisabled::Unknown},
      {"launchctl fails", output(0, "501\n"), output(1, kListing), UserDisabled::Unknown},
  };
  for (const auto& c : cases) {
    FakeRunner runner;
    if (c.id) {
      runner.answers.emplace("id", *c.id);
    }
    if (c.launchctl) {
      runner.answers.emplace("launchctl", *c.launchctl);
    }
    EXPECT_EQ(is_user_disabled("Brevora Tasks", runner), c.want) << c.name;
  }
  // Checks the exact commands and their order: the padded "  501 \n" must reach launchctl trimmed,
  // as gui/501.
  FakeRunner runner;
  runner.answers.emplace("id", output(0, "  501 \n"));
  runner.answers.emplace("launchctl", output(0, ""));
  is_user_disabled("Brevora Tasks", runner);
  EXPECT_EQ(runner.calls, (std::vector<std::string>{"id -u", "launchctl print-disabled gui/501"}));
}

TEST(LaunchAgent, DisabledByLaunchdReadsLockedWithOrWithoutTheFile) {
  TempDir home;
  const auto exe = home.write("brevora", "");
  LaunchAgentService service(launch_agent_path(home.path(), kLaunchAgentLabel),
                             std::string(kLaunchAgentLabel),
                             [&] { return Result<std::string>(exe.string()); });
  FakeRunner runner;
  runner.answers.emplace("id", output(0, "501\n"));
  runner.answers.emplace("launchctl", output(0, kListing));
  const DisabledCheck check = [&] { return is_user_disabled(kLaunchAgentLabel, runner); };
  // There is no plist yet, so launchd's list alone makes the state locked.
  EXPECT_EQ(get_startup_state(service, check), (StartupState{false, true, "login-item"}));
  // The write still goes ahead, as the file check below shows, but the returned state stays off
  // and locked.
  EXPECT_EQ(set_startup_enabled(service, check, true), (StartupState{false, true, "login-item"}));
  EXPECT_TRUE(std::filesystem::exists(launch_agent_path(home.path(), kLaunchAgentLabel)));
}

TEST(LaunchAgent, SpawnRunnerReportsOutputStatusAndMissingPrograms) {
  auto runner = make_process_runner();
  auto ok = runner->run("sh", {"-c", "printf '501\\n'"});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->exit_status, 0);
  EXPECT_EQ(ok->out, "501\n");
  // A program that starts and then fails gives a result, not an error. The status is checked only
  // for being nonzero, because the runner does not keep the 3.
  auto failed = runner->run("sh", {"-c", "echo partial; exit 3"});
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->exit_status, 0);
  // Failing to start is the case that comes back as an error.
  EXPECT_FALSE(runner->run("brevora-no-such-program", {}));
  // With no launchctl here, the check falls back to "unknown".
  EXPECT_EQ(is_user_disabled("Brevora Tasks", *runner), UserDisabled::Unknown);
}

}  // namespace
}  // namespace brevora::startup
