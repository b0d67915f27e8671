/*
 * Represents launch at login by the presence of a plist file, and asks launchd whether the user
 * has disabled that agent. Enabling checks the executable, builds the XML and hands it to the
 * shared atomic writer. The disabled check is separate: id gives the user number, launchctl prints
 * that user's list, and the parser searches it for the label. Both programs run through a
 * ProcessRunner, whose real form here spawns them with GLib.
 */
#include "startup/launch_agent.h"

#include <glib.h>

#include <memory>
#include <system_error>

#include "lib/gobject_ptr.h"

namespace brevora::startup {

namespace fs = std::filesystem;

namespace {

// Escapes in a single pass over the input, so the ampersands it writes are not escaped again.
std::string xml_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

constexpr std::string_view kSpace = " \t\n\r\f\v";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) {
    return {};
  }
  // For "  501 \n", first is 2 and the last kept character is at 4, so the length is 4 - 2 + 1 = 3
  // and the result is 501.
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') {
    s.remove_prefix(1);
  }
  while (!s.empty() && s.back() == '"') {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

std::string launch_agent_plist(std::string_view label, std::string_view executable) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "<dict>\n"
         "  <key>Label</key>\n"
         "  <string>" +
         xml_escape(label) +
         "</string>\n"
         "  <key>ProgramArguments</key>\n"
         "  <array>\n"
         "    <string>" +
         xml_escape(executable) +
         "</string>\n"
         "    <string>--minimized</string>\n"
         "  </array>\n"
         "  <key>RunAtLoad</key>\n"
         "  <true/>\n"
         "</dict>\n"
         "</plist>\n";
}

fs::path launch_agent_path(const fs::path& home, std::string_view label) {
  return home / "Library" / "LaunchAgents" / (std::string(label) + ".plist");
}

Result<bool> LaunchAgentService::is_enabled() {
  std::error_code ec;
  // A missing file gives false without setting ec, so an error here means the path could not be
  // examined.
  const bool exists = fs::exists(plist_, ec);
  if (ec) {
    return fail(plist_.string() + ": " + ec.message());
  }
  return exists;
}

Result<void> LaunchAgentService::set_enabled(bool enabled) {
  std::error_code ec;
  if (!enabled) {
    // Removing a file that is already gone sets no error, so switching off twice succeeds.
    fs::remove(plist_, ec);
    if (ec) {
      return fail("could not delete " + plist_.string() + ": " + ec.message());
    }
    return {};
  }
  // Checked before anything is written, so a bad path leaves an existing plist as it was.
  auto exe = checked_executable(executable_);
  if (!exe) {
    return fail(exe.error());
  }
  return write_file_atomically(plist_, launch_agent_plist(label_, exe->string()));
}

UserDisabled parse_print_disabled(std::string_view output, std::string_view label) {
  std::size_t start = 0;
  while (start < output.size()) {
    auto end = output.find('\n', start);
    if (end == std::string_view::npos) {
      end = output.size();
    }
    std::string_view line = output.substr(start, end - start);
    // For a last line without a newline, end is the size of the text, so start moves one past it
    // and the loop stops.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const auto arrow = line.find("=>");
    if (arrow == std::string_view::npos) {
      continue;
    }
    // The name must equal the label exactly, case included, and everything after the first arrow
    // must be the word disabled, so a value of "disabled => x" does not match.
    if (strip_quotes(trim(line.substr(0, arrow))) == label &&
        trim(line.substr(arrow + 2)) == "disabled") {
      return UserDisabled::Yes;
    }
  }
  return UserDisabled::No;
}

UserDisabled is_user_disabled(std::string_view label, ProcessRunner& runner) {
  auto id = runner.run("id", {"-u"});
  // The output becomes part of a launchctl argument, so it has to be valid UTF-8; a failure here
  // is Unknown, not No.
  if (!id || id->exit_status != 0 ||
      g_utf8_validate(id->out.data(), static_cast<gssize>(id->out.size()), nullptr) == FALSE) {
    return UserDisabled::Unknown;
  }
  const std::string uid(trim(id->out));
  if (uid.empty()) {
    return UserDisabled::Unknown;
  }
  auto listing = runner.run("launchctl", {"print-disabled", "gui/" + uid});
  if (!listing || listing->exit_status != 0) {
    return UserDisabled::Unknown;
  }
  // Invalid bytes in another service's name are replaced instead of failing the whole listing, so
  // the label can still be found.
  const GCharPtr text(
      g_utf8_make_valid(listing->out.data(), static_cast<gssize>(listing->out.size())));
  return parse_print_disabled(text.get(), label);
}

namespace {

class SpawnRunner final : public ProcessRunner {
 public:
  Result<ProcessOutput> run(const std::string& program,
                            const std::vector<std::string>& args) override {
    // Borrows the strings' own buffers, which outlive the call because it waits for the child. The
    // casts satisfy GLib's non-const signature, and the null entry ends the list.
    std::vector<gchar*> argv;
    argv.push_back(const_cast<gchar*>(program.c_str()));
    for (const auto& a : args) {
      argv.push_back(const_cast<gchar*>(a.c_str()));
    }
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    if (g_spawn_sync(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &out, nullptr, &status, &error) == FALSE) {
      std::string cause = error != nullptr ? error->message : "could not start " + program;
      g_clear_error(&error);
      return fail(cause);
    }
    const GCharPtr owned(out);
    ProcessOutput result;
    // An unsuccessful end, whether a nonzero code or a signal, is reduced to 1, so exit 3 also
    // reads as 1.
    result.exit_status = g_spawn_check_wait_status(status, nullptr) != FALSE ? 0 : 1;
    result.out = owned ? std::string(owned.get()) : std::string();
    return result;
  }
};

}  // namespace

std::unique_ptr<ProcessRunner> make_process_runner() { return std::make_unique<SpawnRunner>(); }

}  // namespace brevora::startup
