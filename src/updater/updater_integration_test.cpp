// The update channel end to end against a loopback HTTP server, with packages signed by the
// minisign tool and the install folder compared before and after every refusal.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>

#include "http/testing/test_http_server.h"
#include "lib/testing/dispatch.h"
#include "updater/http_transport.h"
#include "updater/package_install.h"
#include "updater/testing/test_support.h"
#include "updater/updater.h"
#include "updater/updater_commands.h"

namespace brevora::updater {
namespace {

using namespace testing;  // NOLINT: the test helpers
using http::testing::ServerRequest;
using http::testing::ServerResponse;
using http::testing::TestHttpServer;
using nlohmann::json;

// The settings carry the public key as base64 of the whole minisign key file, its comment line
// included, just as the manifest carries base64 of the whole signature file.
const std::string kTestKeySetting = base64(read_file(kTestData / "test.pub"));

// One canned reply. Tests fill it by position, as in Route{302, "", false, url}, so the order of
// the fields matters.
struct Route {
  int status = 200;
  std::string body;
  bool truncate = false;   // announce the whole length, send half, hang up
  std::string location{};  // sent as Location (with a 3xx status)
};

// Serves replies from a table the test can change while the server runs. The mutex guards that
// table because requests may be handled on another thread than the test's.
class UpdateServer {
 public:
  UpdateServer()
      : server_([this](const ServerRequest& req, ServerResponse& res) { serve(req, res); }) {}
  void set(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  // Returns a copy, so it stays valid if the route is replaced afterwards. A path that was never
  // set makes at() throw std::out_of_range.
  Route route(const std::string& path) {
    std::lock_guard lock(mutex_);
    return routes_.at(path);
  }
  std::string url(const std::string& path) const { return server_.url(path); }
  int connections_accepted() const { return server_.connections_accepted(); }

 private:
  void serve(const ServerRequest& req, ServerResponse& res) {
    // The route is copied out under the lock and sent after it is released, so a slow or stalled
    // client cannot block a test that calls set().
    Route route;
    {
      std::lock_guard lock(mutex_);
      // The whole request target has to match a key, so a query string or an unknown path ends in
      // the 404 below.
      const auto it = routes_.find(req.target);
      if (it == routes_.end()) {
        res.respond(404, "not found");
        return;
      }
      route = it->second;
    }
    // A location wins over both the body and the truncate flag: the reply is a redirect with an
    // empty body, and its status must be set to a 3xx by the test.
    if (!route.location.empty()) {
      res.respond(route.status, "", "text/plain", {{"Location", route.location}});
      return;
    }
    if (route.truncate) {
      // Length -1 makes the server hang up after the handler; the header still promises all.
      res.head(route.status, -1, {{"Content-Length", std::to_string(route.body.size())}});
      // Integer division leaves the reply short for every non-empty body: with 101 bytes the
      // header promises 101 and 50 are sent.
      res.write(std::string_view(route.body).substr(0, route.body.size() / 2));
      return;  // the connection closes with the body unfinished
    }
    res.respond(route.status, route.body, "application/octet-stream");
  }

  // Declared before the server, whose handler uses both the mutex and the table: they exist before
  // it can take a request and outlive it on destruction.
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  TestHttpServer server_;
};

// Fixture with an installed 0.3.5 copy in a temporary folder and a server to update from. Its
// members are public because the BadInput cases arrange their faults through an UpdaterFlow
// reference from outside the class.
class UpdaterFlow : public ::testing::Test {
 public:
  void SetUp() override {
    root = tmp.path() / "brevora-tasks";
    write_file(root / "bin/brevora-tasks", "#!/bin/sh\necho 0.3.5\n", 0755);
    write_file(root / "share/metainfo/com.brevora.tasks.metainfo.xml", "<component/>\n");
    // The marker lists the files that belong to the install, itself included. A file in the folder
    // that it does not list makes the install refuse, as the folder_shared_with_other_programs
    // case shows.
    write_file(root / kInstallMarker,
               "bin/brevora-tasks\nshare/metainfo/com.brevora.tasks.metainfo.xml\n" +
                   std::string(kInstallMarker) + "\n");
    // Taken after the last write, as expect_untouched() compares against it. A test that changes
    // the folder later must take it again.
    before = snapshot(root);
    client = *http::Client::create();
  }

  // Builds, signs and publishes a package; the manifest points at it.
  void publish(const std::vector<TarEntry>& entries, const std::string& version = "0.3.6",
               bool legacy = false, const fs::path& key = kTestData / "test.key") {
    const fs::path archive = tmp.path() / "out.tar.gz";
    write_tar(archive, entries);
    // The same version goes into the signed comment and the manifest, so the two agree by default.
    // Tests that need them to differ call publish_bytes() with their own signature.
    publish_bytes(read_file(archive), minisign_sign(archive, key, legacy, release_comment(version)),
                  version);
  }
  // Package and signature come in separately and are not checked against each other, which lets a
  // test publish a pair that does not match.
  void publish_bytes(const std::string& package, const std::string& minisig,
                     const std::string& version = "0.3.6", bool truncate = false) {
    // Only the package can be truncated; the manifest below is sent whole, so the check succeeds
    // and the failure falls in the download.
    server.set("/pkg.tar.gz", Route{200, package, truncate});
    server.set(
        kManifestPath,
        Route{200, json{{"version", version},
                        {"notes", "Faster sync."},
                        {"pub_date", "2026-12-15T10:00:00Z"},
                        {"platforms",
                         {{"linux-x86_64",
                           {{"url", server.url("/pkg.tar.gz")}, {"signature", base64(minisig)}}}}}}
                       .dump()});
  }

  std::shared_ptr<Updater> make_updater() {
    return std::make_shared<Updater>(settings(), make_http_transport(client));
  }
  // The running version is fixed at 0.3.5, so 0.3.6 counts as newer even after a test has already
  // installed it.
  UpdaterSettings settings() {
    return UpdaterSettings{server.url(kManifestPath), kTestKeySetting, "0.3.5", root, ""};
  }

  // The trusted comment the release script signs.
  static std::string release_comment(const std::string& version) {
    return "brevora-tasks-" + version + "-linux-x86_64.tar.gz version " + version;
  }

  // Check, then download and install; answers the install's outcome.
  Result<fs::path> update(std::vector<json>* events = nullptr,
                          std::shared_ptr<Updater> updater = nullptr) {
    // The check and the install must go through one Updater, since it accepts only the version its
    // own last check found. A caller passes its own to use other settings.
    if (!updater) {
      updater = make_updater();
    }
    // The check has three outcomes: an error, success without an update, and success with one. The
    // first two become failures starting with "check: ", so a test can tell them from a failed
    // install.
    auto found = updater->check();
    if (!found) {
      return fail("check: " + found.error());
    }
    if (!*found) {
      return fail("check: no update");
    }
    return updater->download_and_install((*found)->version, [&](const json& e) {
      if (events != nullptr) {
        events->push_back(e);
      }
    });
  }

  // Checks two things: the install folder equals the earlier snapshot, and no working folder is
  // left beside it. The scan covers the direct children of the temporary folder, where the install
  // root also lives.
  void expect_untouched() {
    EXPECT_EQ(snapshot(root), before);
    for (const auto& e : fs::directory_iterator(tmp.path())) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".brevora-tasks.update-")) << e.path();
    }
  }

  static constexpr const char* kManifestPath = "/desktop/linux/latest.json";
  // First of the data members, so it is destroyed last, after the client and the server.
  TempDir tmp;
  fs::path root;
  std::map<std::string, std::string> before;
  std::shared_ptr<http::Client> client;
  UpdateServer server;
};

TEST_F(UpdaterFlow, InstallsASignedPackageReportingProgress) {
  // Covers both minisign signature formats. The second pass installs over the result of the first,
  // and its script prints 0.3.7 while the manifest still says 0.3.6, so the text read back proves
  // that the files were replaced again.
  for (const bool legacy : {false, true}) {
    // The entries sit under one top folder named after the release, while other tests publish
    // without that argument; the installed program must still end up directly under the root.
    auto entries =
        package_entries(legacy ? "0.3.7" : "0.3.6", "brevora-tasks-0.3.6",
                        {file("brevora-tasks-0.3.6/share/payload", std::string(300000, 'p'))});
    publish(entries, "0.3.6", legacy);
    std::vector<json> events;
    auto exe = update(&events);
    ASSERT_TRUE(exe) << exe.error();
    const std::string want = std::string("#!/bin/sh\necho ") + (legacy ? "0.3.7" : "0.3.6") + "\n";
    EXPECT_EQ(read_file(*exe), want);
    // The old copy had this folder, so its absence shows that the install replaces the whole
    // folder and does not merge the package into it.
    EXPECT_FALSE(fs::exists(root / "share/metainfo"));

    // The least possible sequence is Started, one Progress and Finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front()["event"], "Started");
    EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
    const auto total = events.front()["data"]["contentLength"].get<std::uint64_t>();
    std::uint64_t sum = 0;
    // Skips the first and last events. Writing the bound as i + 1 < size avoids an unsigned wrap
    // that size - 1 would have on an empty list.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      sum += events[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    // Chunk lengths are increments, not running totals, so together they must give exactly the
    // length announced in Started.
    EXPECT_EQ(sum, total);
    EXPECT_GT(total, 0u);
  }
}

// One Updater is asked repeatedly while the manifest route changes, so each answer has to come
// from a new request and not from an earlier result.
TEST_F(UpdaterFlow, CheckAnswers) {
  auto updater = make_updater();
  // Status 204 means there is nothing to offer: the check succeeds with an empty result, unlike
  // the 500 below, which is an error.
  server.set(kManifestPath, Route{204, ""});
  auto none = updater->check();
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);

  server.set(kManifestPath, Route{500, "oops"});
  auto bad = updater->check();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "update endpoint did not respond with a successful status code");

  // An offer equal to the running 0.3.5 is no update, and it is not an error either.
  publish(package_entries("0.3.5"), "0.3.5");
  auto equal = updater->check();
  ASSERT_TRUE(equal);
  EXPECT_FALSE(*equal);

  // Nothing is expected to listen on port 1, so the connection itself fails and no HTTP status is
  // ever received.
  auto refused = std::make_shared<Updater>(
      UpdaterSettings{"http://127.0.0.1:1/latest.json", kTestKeySetting, "0.3.5", root, ""},
      make_http_transport(client));
  auto unreachable = refused->check();
  ASSERT_FALSE(unreachable);
  EXPECT_NE(unreachable.error().find("error sending request"), std::string::npos)
      << unreachable.error();
}

// A redirect may move the manifest or the package on the update server, or to the server the
// manifest names for the package; it never takes either request to any other server.
TEST_F(UpdaterFlow, RedirectsReachOnlyTheUpdateDestinations) {
  // Has no routes, as it should never be asked; it is there to count connections.
  UpdateServer elsewhere;
  for (const std::string redirected : {kManifestPath, "/pkg.tar.gz"}) {
    SCOPED_TRACE(redirected);
    // Publishing again in each pass restores both paths, so the redirect set in the previous pass
    // does not leak into this one.
    publish(package_entries("0.3.6"));
    server.set(redirected, Route{302, "", false, elsewhere.url(redirected)});
    auto result = update();
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("not an update destination"), std::string::npos)
        << result.error();
    // Zero connections means the target was refused before it was contacted, not merely that its
    // answer was thrown away.
    EXPECT_EQ(elsewhere.connections_accepted(), 0);
    expect_untouched();
  }

  // The allowed case: manifest and package are both redirected, but within the update server, and
  // the install goes through.
  publish(package_entries("0.3.6"));
  server.set("/old/latest.json", Route{301, "", false, server.url(kManifestPath)});
  // The signed package has to be copied to its new path before the next line overwrites the old
  // path with the redirect.
  server.set("/new/pkg.tar.gz", server.route("/pkg.tar.gz"));
  server.set("/pkg.tar.gz", Route{307, "", false, server.url("/new/pkg.tar.gz")});
  auto settings = this->settings();
  settings.manifest_url = server.url("/old/latest.json");
  auto exe = update(nullptr, std::make_shared<Updater>(settings, make_http_transport(client)));
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(read_file(*exe), "#!/bin/sh\necho 0.3.6\n");
}

TEST_F(UpdaterFlow, InstallNeedsTheVersionTheLastCheckFound) {
  publish(package_entries("0.3.6"));
  auto updater = make_updater();
  // The server does offer 0.3.6, but this Updater has not checked yet, so even the right version
  // is refused.
  auto result = updater->download_and_install("0.3.6", nullptr);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("check for updates again"), std::string::npos);
  ASSERT_TRUE(updater->check());
  // After a check that found 0.3.6, asking for 0.3.7 is still refused: the caller cannot choose a
  // version other than the one found.
  EXPECT_FALSE(updater->download_and_install("0.3.7", nullptr));
  expect_untouched();
}

// One refused update: arrange sets up the fault on the fixture, and error_part is text the error
// must contain. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct BadInput {
  const char* name;
  std::function<void(UpdaterFlow&)> arrange;
  const char* error_part;
};
// GoogleTest finds this by argument lookup and prints the case name; otherwise it would dump the
// raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputs : public UpdaterFlow, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputs, AreRefusedAndTheInstalledVersionStays) {
  GetParam().arrange(*this);
  auto result = update();
  ASSERT_FALSE(result) << GetParam().name;
  EXPECT_NE(result.error().find(GetParam().error_part), std::string::npos)
      << GetParam().name << ": " << result.error();
  // The comparison uses the snapshot as arrange left it, so a case that adds files to the root
  // must also refresh before.
  expect_untouched();
  // The old copy still runs.
  EXPECT_EQ(read_file(root / "bin/brevora-tasks"), "#!/bin/sh\necho 0.3.5\n");
  EXPECT_TRUE((fs::status(root / "bin/brevora-tasks").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
}

// Signs any bytes by way of a scratch file, since the tool works on files. Only the signature text
// is returned, so the file can be overwritten by the next call.
std::string signed_by(const std::string& bytes, const fs::path& dir, const fs::path& key,
                      bool legacy = false,
                      const std::string& comment = UpdaterFlow::release_comment("0.3.6")) {
  const fs::path f = dir / "signed.bin";
  write_file(f, bytes);
  return minisign_sign(f, key, legacy, comment);
}

// With gzip false the file keeps its .tar.gz name but holds a plain tar, which gives the plain_tar
// case its input.
std::string tar_bytes(const fs::path& dir, const std::vector<TarEntry>& entries, bool gzip = true) {
  write_tar(dir / "t.tar.gz", entries, gzip);
  return read_file(dir / "t.tar.gz");
}

std::vector<TarEntry> plus(std::vector<TarEntry> base, TarEntry extra) {
  base.push_back(std::move(extra));
  return base;
}

// The signature is genuine, so a case using this gets past the signature check and has to be
// refused for what the bytes are.
void publish_signed(UpdaterFlow& f, const std::string& bytes, const fs::path& tmp) {
  f.publish_bytes(bytes, signed_by(bytes, tmp, kTestData / "test.key"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputs,
    ::testing::Values(
        BadInput{"manifest_not_json",
                 [](UpdaterFlow& f) {
                   f.server.set(UpdaterFlow::kManifestPath, Route{200, "<html>gateway</html>"});
                 },
                 "not valid JSON"},
        BadInput{"missing_platform",
                 [](UpdaterFlow& f) {
                   // Valid JSON with a newer version, but only a darwin entry: a manifest without
                   // this platform is an error, not "no update".
                   f.server.set(UpdaterFlow::kManifestPath,
                                Route{200, R"({"version":"0.3.6","platforms":{"darwin-x86_64":)"
                                           R"({"url":"http://x/p","signature":"s"}}})"});
                 },
                 "`linux-x86_64` was not found"},
        BadInput{"not_gzip_tar",
                 [](UpdaterFlow& f) { publish_signed(f, "just some text\n", f.tmp.path()); },
                 "not a gzip tar archive"},
        BadInput{"plain_tar",
                 [](UpdaterFlow& f) {
                   publish_signed(f, tar_bytes(f.tmp.path(), package_entries("0.3.6"), false),
                                  f.tmp.path());
                 },
                 "not a gzip tar archive"},
        BadInput{"absolute_path",
                 [](UpdaterFlow& f) {
                   f.publish(plus(package_entries("0.3.6"), file("/tmp/brevora-abs", "x")));
                 },
                 "absolute path"},
        BadInput{"dot_dot",
                 [](UpdaterFlow& f) {
                   // From bin, the first step up reaches the package root and the next two leave
                   // it, so the entry would land two levels above.
                   f.publish(plus(package_entries("0.3.6"), file("bin/../../../evil", "x")));
                 },
                 "'..'"},
        BadInput{"link_out",
                 [](UpdaterFlow& f) {
                   // A link target resolves from the folder that holds the link: from bin, one
                   // step up is the package root and two more are outside it.
                   f.publish(plus(package_entries("0.3.6"), symlink("bin/sh", "../../../bin/sh")));
                 },
                 "link pointing outside"},
        BadInput{"truncated_download",
                 [](UpdaterFlow& f) {
                   auto entries =
                       plus(package_entries("0.3.6"), file("share/blob", std::string(100000, 'b')));
                   // The signature covers the complete package, so the expected text shows that
                   // the cut connection is reported as a network error and not as a bad signature.
                   const auto bytes = tar_bytes(f.tmp.path(), entries);
                   f.publish_bytes(bytes, signed_by(bytes, f.tmp.path(), kTestData / "test.key"),
                                   "0.3.6", true);
                 },
                 "network error"},
        BadInput{"another_key",
                 [](UpdaterFlow& f) {
                   // A well-formed signature by a key other than the one in the settings. The next
                   // case repeats it in the legacy format, which has to be refused as well.
                   f.publish(package_entries("0.3.6"), "0.3.6", false, kTestData / "other.key");
                 },
                 "signature"},
        BadInput{"another_key_legacy",
                 [](UpdaterFlow& f) {
                   f.publish(package_entries("0.3.6"), "0.3.6", true, kTestData / "other.key");
                 },
                 "signature"},
        BadInput{"tampered_trusted_comment",
                 [](UpdaterFlow& f) {
                   const auto bytes = tar_bytes(f.tmp.path(), package_entries("0.3.6"));
                   auto sig = signed_by(bytes, f.tmp.path(), kTestData / "test.key");
                   // The replaced text is 13 characters, "version 0.3.6", and so is its
                   // replacement. The manifest then offers 0.3.7 to agree with the edited comment,
                   // leaving the signature over the comment as the only thing that can give it
                   // away.
                   sig.replace(sig.find("version 0.3.6"), 13, "version 0.3.7");
                   f.publish_bytes(bytes, sig, "0.3.7");
                 },
                 "trusted comment"},
        BadInput{"old_package_offered_as_newer",
                 [](UpdaterFlow& f) {
                   // Package and signature are both genuine, only old. The version in the signed
                   // comment is compared with the manifest's, so an unsigned manifest cannot pass
                   // 0.3.4 off as 9.9.9.
                   const auto bytes = tar_bytes(f.tmp.path(), package_entries("0.3.4"));
                   f.publish_bytes(bytes,
                                   signed_by(bytes, f.tmp.path(), kTestData / "test.key", false,
                                             UpdaterFlow::release_comment("0.3.4")),
                                   "9.9.9");
                 },
                 "signed as version 0.3.4, not the version 9.9.9"},
        BadInput{"comment_names_no_version",
                 [](UpdaterFlow& f) {
                   // The signature verifies, but its comment gives no version to compare with the
                   // manifest, and that is refused instead of being let through.
                   const auto bytes = tar_bytes(f.tmp.path(), package_entries("0.3.6"));
                   f.publish_bytes(bytes, signed_by(bytes, f.tmp.path(), kTestData / "test.key",
                                                    false, "test package"));
                 },
                 "names no version"},
        BadInput{"folder_shared_with_other_programs",
                 [](UpdaterFlow& f) {
                   // A file the marker does not list. Replacing the folder would delete it, so the
                   // install must refuse; the snapshot is taken again because the root was changed
                   // on purpose.
                   write_file(f.root / "share/keyrings/login.keyring", "the user's keys");
                   f.before = snapshot(f.root);
                   f.publish(package_entries("0.3.6"));
                 },
                 "share/keyrings/login.keyring, which is not part of Brevora Tasks"},
        BadInput{"package_without_marker",
                 [](UpdaterFlow& f) {
                   // Correctly signed and holding the program, but without the marker that lists
                   // the installed files.
                   f.publish({dir("bin"), file("bin/brevora-tasks", "#!/bin/sh\n", 0755)});
                 },
                 "not a whole install folder"},
        BadInput{"tampered_package",
                 [](UpdaterFlow& f) {
                   // Both archives are written to the same path, which works because tar_bytes()
                   // returns the contents before the next call overwrites the file.
                   const auto bytes = tar_bytes(f.tmp.path(), package_entries("0.3.6"));
                   const auto other = tar_bytes(f.tmp.path(), package_entries("6.6.6"));
                   f.publish_bytes(other, signed_by(bytes, f.tmp.path(), kTestData / "test.key"));
                 },
                 "signature"},
        BadInput{"garbage_signature",
                 [](UpdaterFlow& f) {
                   f.publish_bytes(tar_bytes(f.tmp.path(), package_entries("0.3.6")), "nonsense");
                 },
                 "signature"},
        BadInput{"package_missing",
                 [](UpdaterFlow& f) {
                   f.publish(package_entries("0.3.6"));
                   // Set after publishing, so the manifest still offers the package and the
                   // failure comes from the download.
                   f.server.set("/pkg.tar.gz", Route{404, "gone"});
                 },
                 "HTTP 404"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A window host that records the events sent to each window.
class RecordingWindows final : public WindowHost {
 public:
  bool exists(std::string_view) const override { return true; }
  bool is_visible(std::string_view) const override { return true; }
  bool is_minimized(std::string_view) const override { return false; }
  bool is_maximized(std::string_view) const override { return false; }
  void show(std::string_view) override {}
  void hide(std::string_view) override {}
  void set_focus(std::string_view) override {}
  void minimize(std::string_view) override {}
  void unminimize(std::string_view) override {}
  void center(std::string_view) override {}
  void toggle_maximize(std::string_view) override {}
  void start_dragging(std::string_view) override {}
  void request_close(std::string_view) override {}
  void emit_all(std::string_view event, const Json& payload) override {
    // A broadcast is recorded under the label "*", so a test that expects "main" fails if an event
    // goes to all windows. The lock is taken in emit_to(); taking it here as well would deadlock.
    emit_to("*", event, payload);
  }
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    // Events may be emitted from a thread other than the test's, so the list is written, and later
    // read, under this mutex.
    std::lock_guard lock(mutex);
    events.push_back({std::string(label), std::string(event), payload});
  }
  void quit(int) override {}

  struct Event {
    std::string label;
    std::string name;
    Json payload;
  };
  std::mutex mutex;
  std::vector<Event> events;
};

// Sends the command as the window "main". A missing reply is turned into a failed result, so
// callers have one kind of failure to test for.
CommandResult call(CommandRouter& router, const std::string& name, const Json& args) {
  return brevora::testing::call(router, name, args, "main", 20000).value_or(fail("no reply"));
}

TEST_F(UpdaterFlow, CommandsCheckInstallReportToTheCallingWindowAndRestart) {
  publish(package_entries("0.3.6"));
  CommandRouter router;
  RecordingWindows windows;
  std::optional<fs::path> restarted;
  register_commands(
      router, [&windows]() -> WindowHost* { return &windows; }, make_updater(),
      [&](const fs::path& exe) { restarted = exe; });

  // Without a version argument the command fails, and the error names what is missing.
  auto refused = call(router, "updater.download_and_install", Json::object());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("version"), std::string::npos);

  // The install command below depends on this call, because both commands share the Updater that
  // was registered above.
  auto handle = call(router, "updater.check", Json::object());
  ASSERT_TRUE(handle) << handle.error();
  const auto& value = std::get<Json>(*handle);
  EXPECT_EQ(value["version"], "0.3.6");
  EXPECT_EQ(value["currentVersion"], "0.3.5");
  EXPECT_EQ(value["body"], "Faster sync.");

  auto installed = call(router, "updater.download_and_install", Json{{"version", "0.3.6"}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(std::get<Json>(*installed).is_null());
  // The restart callback may still be pending when the reply arrives. The loop turns the default
  // GLib context without blocking until it has run, or for five seconds at most.
  const gint64 deadline = g_get_monotonic_time() + gint64{5} * G_USEC_PER_SEC;
  while (!restarted && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_EQ(restarted, root / "bin/brevora-tasks");
  std::lock_guard lock(windows.mutex);
  ASSERT_GE(windows.events.size(), 2u);
  // Each progress event must go to the window that sent the command.
  for (const auto& e : windows.events) {
    EXPECT_EQ(e.label, "main");
    EXPECT_EQ(e.name, "updater:download-progress");
  }
  EXPECT_EQ(windows.events.front().payload["event"], "Started");
  EXPECT_EQ(windows.events.back().payload["event"], "Finished");
}

// A burst followed by a silence is reported during the silence, not when the next bytes come.
TEST_F(UpdaterFlow, ProgressShowsWhatArrivedWhileTheDownloadStalls) {
  const fs::path archive = tmp.path() / "out.tar.gz";
  write_tar(archive, package_entries("0.3.6"));
  const std::string package = read_file(archive);
  const std::string sig =
      minisign_sign(archive, kTestData / "test.key", false, release_comment("0.3.6"));
  // For an odd size the first part is the smaller one: 1001 bytes split into 500 and 501.
  const std::size_t half = package.size() / 2;
  std::atomic<std::uint64_t> reported{0};
  std::atomic<bool> shown_while_silent{false};
  TestHttpServer stalling([&](const ServerRequest&, ServerResponse& res) {
    res.head(200, static_cast<std::int64_t>(package.size()), {});
    if (!res.write(std::string_view(package).substr(0, half))) {
      return;
    }
    // The second half is held back until the first has been reported. An updater that reports only
    // when more bytes arrive would leave this waiting for the full ten seconds, and the flag below
    // would stay false.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reported.load() < half && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    shown_while_silent = reported.load() >= half;
    // The rest is sent in either case, so the download can finish and the test ends with a clear
    // result instead of a hang.
    res.write(std::string_view(package).substr(half));
  });
  // This manifest has no notes and no pub_date, so the test also relies on both being optional.
  server.set(
      kManifestPath,
      Route{200, json{{"version", "0.3.6"},
                      {"platforms",
                       {{"linux-x86_64",
                         {{"url", stalling.url("/pkg.tar.gz")}, {"signature", base64(sig)}}}}}}
                     .dump()});
  auto updater = make_updater();
  ASSERT_TRUE(updater->check());
  auto result = updater->download_and_install("0.3.6", [&](const json& e) {
    if (e["event"] == "Progress") {
      // Adds up the increments; the handler above compares this sum with half the package while it
      // waits.
      reported += e["data"]["chunkLength"].get<std::uint64_t>();
    }
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(shown_while_silent.load());
  EXPECT_EQ(reported.load(), package.size());
}

// A package far larger than the cap, sent with and without its length announced: the download
// stops early, nothing is installed, and the server never got to send it whole.
TEST_F(UpdaterFlow, AnOversizePackageIsRefusedBeforeItArrivesWhole) {
  // 64 MiB, sent below as 1024 chunks of 65536 bytes.
  constexpr std::int64_t kHuge = 64LL << 20;
  for (const bool announced : {true, false}) {
    std::atomic<std::int64_t> sent{0};
    TestHttpServer big([&](const ServerRequest&, ServerResponse& res) {
      // With -1 no length is announced, so the limit can only be enforced by counting the bytes as
      // they come in.
      res.head(200, announced ? kHuge : -1, {});
      const std::string chunk(1 << 16, 'z');
      for (std::int64_t off = 0; off < kHuge; off += static_cast<std::int64_t>(chunk.size())) {
        // A failed write means the client has hung up, which is how an early stop shows on this
        // side.
        if (!res.write(chunk)) {
          return;
        }
        sent += static_cast<std::int64_t>(chunk.size());
      }
    });
    // The signature belongs to other bytes. That does not matter, because the size limit must
    // refuse the download before any signature could be checked.
    const auto sig = signed_by("whatever", tmp.path(), kTestData / "test.key");
    server.set(kManifestPath,
               Route{200, json{{"version", "0.3.6"},
                               {"platforms",
                                {{"linux-x86_64",
                                  {{"url", big.url("/pkg.tar.gz")}, {"signature", base64(sig)}}}}}}
                              .dump()});
    auto limited = settings();
    // The cap is 1048576 bytes, which the error message gives as 1 MB.
    limited.max_package_bytes = 1 << 20;
    auto result = update(nullptr, std::make_shared<Updater>(limited, make_http_transport(client)));
    ASSERT_FALSE(result) << "announced: " << announced;
    EXPECT_NE(result.error().find("larger than 1 MB"), std::string::npos) << result.error();
    // Stopped before the counter is read, so that the handler is no longer adding to it.
    big.stop();
    // The bound is far above the cap because sent counts what the server could write, including
    // data still in socket buffers that the client never read.
    EXPECT_LT(sent.load(), kHuge / 2) << "announced: " << announced;
    expect_untouched();
  }
}

// The package manager owns the files: the check still finds the new version, the install is
// refused with words the panel shows as they are, before a byte is downloaded.
TEST_F(UpdaterFlow, APackageManagedCopyChecksButNeverInstalls) {
  // Counts every request for the package, so that a refusal after the download had begun would be
  // noticed.
  std::atomic<int> downloads = 0;
  TestHttpServer packages([&](const ServerRequest& req, ServerResponse& res) {
    ++downloads;
    res.respond(200, req.target, "application/octet-stream");
  });
  server.set(kManifestPath,
             Route{200, json{{"version", "0.3.6"},
                             {"platforms",
                              {{"linux-x86_64",
                                {{"url", packages.url("/pkg.tar.gz")}, {"signature", "c2ln"}}}}}}
                            .dump()});
  auto managed = settings();
  managed.package_managed = true;
  // A package-managed copy has no install folder of its own to replace. The check must work
  // without one.
  managed.install_root.clear();
  auto updater = std::make_shared<Updater>(managed, make_http_transport(client));
  auto found = updater->check();
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->version, "0.3.6");
  auto refused = updater->download_and_install("0.3.6", nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kPackageManagedText);
  // The refusal must not contain words typical of network, signature or permission failures, so
  // that it cannot be mistaken for one of them.
  for (const char* word : {"network", "sending request", "signature", "minisign", "permission",
                           "denied", "read-only"}) {
    EXPECT_EQ(refused.error().find(word), std::string::npos) << word;
  }
  EXPECT_EQ(downloads.load(), 0);
  expect_untouched();
}

TEST_F(UpdaterFlow, TheInstallKindCommandSaysHowThisCopyWasInstalled) {
  struct Case {
    bool package_managed;
    bool has_root;
    const char* kind;
  };
  // A package-managed copy is "package" even without an install root; otherwise the root decides
  // between "folder" and "none".
  for (const Case c :
       {Case{true, false, "package"}, Case{false, true, "folder"}, Case{false, false, "none"}}) {
    auto s = settings();
    s.package_managed = c.package_managed;
    if (!c.has_root) {
      s.install_root.clear();
    }
    CommandRouter router;
    RecordingWindows windows;
    register_commands(
        router, [&windows]() -> WindowHost* { return &windows; },
        std::make_shared<Updater>(s, make_http_transport(client)), [](const fs::path&) {});
    auto kind = call(router, "updater.install_kind", Json::object());
    ASSERT_TRUE(kind) << kind.error();
    EXPECT_EQ(std::get<Json>(*kind), c.kind);
  }
}

TEST_F(UpdaterFlow, ReleaseBuildsFetchPackagesOverHttpsOnly) {
  publish(package_entries("0.3.6"));
  auto strict = settings();
  // The loopback server speaks plain http, so its package address breaks this rule.
  strict.require_https = true;
  auto result = update(nullptr, std::make_shared<Updater>(strict, make_http_transport(client)));
  ASSERT_FALSE(result);
  // The whole text is compared, and it lacks the "check: " prefix that update() adds: the check
  // over http passed, and the refusal came from the install step.
  EXPECT_EQ(result.error(), "the update package must be downloaded over https, not from " +
                                server.url("/pkg.tar.gz"));
  expect_untouched();
}

}  // namespace
}  // namespace brevora::updater
