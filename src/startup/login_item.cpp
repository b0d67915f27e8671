/*
 * Holds the rules for launch at login that sit above the platform services. A command goes from
 * the router through get_startup_state or set_startup_enabled to the service; the user's own
 * system setting may then override the result, which returns as JSON. Beside these rules are
 * helpers for the services, which find and check the executable and replace a file in one step.
 */
#include "startup/login_item.h"

#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>

#include <vector>
#endif

#include <fstream>
#include <system_error>

namespace brevora::startup {

namespace fs = std::filesystem;

Json to_json(const StartupState& state) {
  return Json{{"enabled", state.enabled}, {"locked", state.locked}, {"mechanism", state.mechanism}};
}

Result<std::string> running_executable_path() {
  std::error_code ec;
#ifdef __APPLE__
  std::uint32_t size = 0;
  // With a size of 0 the first call fails but stores the needed size, which the buffer for the
  // second call is built from.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
    return fail("could not find the running executable");
  }
  const fs::path exe = fs::canonical(buffer.data(), ec);
#else
  // This path is a link to the running program, and canonical follows it to the real file.
  const fs::path exe = fs::canonical("/proc/self/exe", ec);
#endif
  if (ec) {
    return fail("could not find the running executable: " + ec.message());
  }
  return exe.string();
}

Result<fs::path> checked_executable(const ExecutablePath& resolve) {
  auto path = resolve();
  if (!path) {
    return fail(path.error());
  }
  const fs::path exe(*path);
  if (!exe.is_absolute()) {
    return fail("the executable path is not absolute: " + *path);
  }
  std::error_code ec;
  // Symbolic links are followed, and a directory or a failed lookup is refused like a missing
  // file.
  if (!fs::is_regular_file(exe, ec)) {
    return fail("the executable does not exist: " + *path);
  }
  return exe;
}

Result<void> write_file_atomically(const fs::path& path, std::string_view content) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    return fail("could not create " + path.parent_path().string() + ": " + ec.message());
  }
  // Lies beside the target so that the rename stays within one folder; for process 42, x.plist is
  // first written as x.plist.tmp-42.
  const fs::path temp = path.string() + ".tmp-" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closed before the test, because buffered data may fail to be written only when it is
    // flushed.
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return fail("could not write " + temp.string());
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    // A second error code lets ec keep the rename's cause for the message.
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail("could not write " + path.string() + ": " + ec.message());
  }
  return {};
}

Result<StartupState> login_item_get(LoginItemService& service) {
  auto enabled = service.is_enabled();
  if (!enabled) {
    return fail("Could not read the login item: " + enabled.error());
  }
  return StartupState{*enabled, false, std::string(kMechanism)};
}

Result<StartupState> login_item_set(LoginItemService& service, bool enabled) {
  if (auto changed = service.set_enabled(enabled); !changed) {
    return fail("Could not change the login item: " + changed.error());
  }
  // Reads the state back instead of assuming the requested value, so a successful write can still
  // end in a read error.
  return login_item_get(service);
}

namespace {

StartupState apply_user_disabled(StartupState state, const DisabledCheck& check) {
  // An empty check is skipped, and both No and Unknown leave the state alone; Yes wins even when
  // the login item is on.
  if (check && check() == UserDisabled::Yes) {
    state.enabled = false;
    state.locked = true;
  }
  return state;
}

}  // namespace

Result<StartupState> get_startup_state(LoginItemService& service, const DisabledCheck& check) {
  // map calls its function only on success, so a failed read returns its error without running the
  // check.
  return login_item_get(service).map(
      [&](StartupState state) { return apply_user_disabled(std::move(state), check); });
}

Result<StartupState> set_startup_enabled(LoginItemService& service, const DisabledCheck& check,
                                         bool enabled) {
  return login_item_set(service, enabled).map([&](StartupState state) {
    return apply_user_disabled(std::move(state), check);
  });
}

void register_startup_commands(CommandRouter& router, StartupBackend& backend) {
  router.add_sync("get_startup_state", {},
                  [&backend](const Json&, const CallContext&) -> CommandResult {
                    auto state = get_startup_state(*backend.service, backend.is_user_disabled);
                    if (!state) {
                      return fail(state.error());
                    }
                    return CommandValue{to_json(*state)};
                  });
  // Reading the argument below would throw on a missing or non-boolean value, so the handler
  // depends on the router enforcing this declared type first.
  router.add_sync("set_startup_enabled", {{"enabled", ArgType::Boolean}},
                  [&backend](const Json& args, const CallContext&) -> CommandResult {
                    auto state = set_startup_enabled(*backend.service, backend.is_user_disabled,
                                                     args.at("enabled").get<bool>());
                    if (!state) {
                      return fail(state.error());
                    }
                    return CommandValue{to_json(*state)};
                  });
}

}  // namespace brevora::startup
