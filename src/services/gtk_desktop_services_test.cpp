// The desktop backend for real: notifications against a notification server on a private
// session bus, and the BREVORA_OPENER command.
#include "services/gtk_desktop_services.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "services/testing/notifications_interface.h"

namespace brevora::services {
namespace {

// A notification server on its own thread and main context.
class FakeNotificationServer {
 public:
  // Returns only after run() has claimed the notification name on the bus, so a test can call its
  // client straight away. The default capabilities hold neither "body-markup" nor "actions".
  explicit FakeNotificationServer(const char* address, std::vector<std::string> caps = {"body"})
      : caps_(std::move(caps)) {
    // Started in the constructor body, not in the initializer list: thread_ is declared before
    // loop_, ready_ and conn_, which run() writes, so by now they have their initial values. The
    // address is copied into the closure, so the thread doesn't depend on the caller's pointer.
    thread_ = std::thread([this, a = std::string(address)] { run(a); });
    while (!ready_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The join has to finish before the members go away, since on_call and run() use them from the
  // server thread.
  ~FakeNotificationServer() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  // Returns a copy of the last Notify call's printed parameters, taken under the lock because
  // on_call replaces the text from the server thread.
  std::string last() {
    const std::lock_guard lock(mutex_);
    return last_;
  }
  // The body of the last notification, as sent.
  std::string last_body() {
    const std::lock_guard lock(mutex_);
    return last_body_;
  }
  int capability_queries() const { return capability_queries_.load(); }
  // A click on notification `id` (or on one of its buttons, by `key`), as the server reports it.
  void invoke(guint32 id, const char* key) {
    // The null destination makes this a broadcast, so the client receives it only through its own
    // signal subscription.
    g_dbus_connection_emit_signal(conn_.load(), nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, key), nullptr);
    // Emitting only queues the message; the flush blocks until it has been written out, so the
    // signals are on their way before the test starts waiting for them.
    g_dbus_connection_flush_sync(conn_.load(), nullptr, nullptr);
  }

 private:
  void run(const std::string& address) {
    GMainContext* ctx = g_main_context_new();
    // GDBus dispatches an object's method calls in the context that was the thread's default at
    // registration. Without this push before the registration, on_call would be bound to the
    // global default context, which this thread doesn't run.
    g_main_context_push_thread_default(ctx);
    loop_ = g_main_loop_new(ctx, FALSE);
    // A private connection, not the shared one g_bus_get would hand out, so closing it at the end
    // leaves the client's connection alone.
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info =
        g_dbus_node_info_new_for_xml(services::testing::kNotificationsInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &FakeNotificationServer::on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever sees the name owned can
    // already call its methods.
    g_dbus_connection_register_object(conn, "/org/freedesktop/Notifications", info->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0U), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_variant_unref(owned);
    // conn_ and loop_ are set before ready_: the constructor waits on ready_ alone, and invoke()
    // and the destructor then use both pointers from the test's thread.
    conn_ = conn;
    ready_ = true;
    g_main_loop_run(loop_);
    // Closing makes the bus release the name, so the next test's server can claim it on the bus
    // the suite shares.
    g_dbus_connection_close_sync(conn, nullptr, nullptr);
    g_object_unref(conn);
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }

  // Runs on the server thread. Whatever is not one of the three methods named below is handled as
  // Notify, and each branch answers the invocation exactly once.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self_ptr) {
    auto* self = static_cast<FakeNotificationServer*>(self_ptr);
    if (g_strcmp0(method, "GetServerInformation") == 0) {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
      return;
    }
    if (g_strcmp0(method, "GetCapabilities") == 0) {
      ++self->capability_queries_;
      std::vector<const gchar*> caps;
      for (const auto& cap : self->caps_) {
        // The pointers borrow from caps_; g_variant_new_strv copies the strings and is given the
        // length, so the vector needs no closing null.
        caps.push_back(cap.c_str());
      }
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@as)", g_variant_new_strv(caps.data(),
                                                                static_cast<gssize>(caps.size()))));
      return;
    }
    if (g_strcmp0(method, "CloseNotification") == 0) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    // FALSE leaves out type annotations, which the tests' search strings rely on: an id prints as
    // 0 rather than uint32 0, and an empty action list as [] rather than @as []. Text with double
    // quotes inside is printed in single quotes, so those stay unescaped.
    gchar* text = g_variant_print(params, FALSE);
    const gchar* body = nullptr;
    // Index 4 is the body, after application name, replaced id, icon and summary. "&s" borrows the
    // string from params, so it is copied below before the call returns.
    g_variant_get_child(params, 4, "&s", &body);
    {
      const std::lock_guard lock(self->mutex_);
      self->last_ = text;
      self->last_body_ = body;
    }
    g_free(text);
    // Each notification gets the id 7, the id the click test passes to invoke().
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7U));
  }

  std::vector<std::string> caps_;
  std::atomic<int> capability_queries_{0};
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::atomic<bool> ready_{false};
  std::atomic<GDBusConnection*> conn_{nullptr};
  std::mutex mutex_;
  std::string last_;
  std::string last_body_;
};

class DesktopBackendTest : public ::testing::Test {
 protected:
  // One bus serves the whole suite. g_test_dbus_up also points the session bus address in the
  // environment at it, so it must run before a test's client first connects.
  static void SetUpTestSuite() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  static GTestDBus* bus_;
  // Made anew for each test, so the capabilities remembered from one test's server don't carry
  // over to the next.
  std::shared_ptr<DesktopServices> desktop = make_gtk_desktop_services();
};
GTestDBus* DesktopBackendTest::bus_ = nullptr;

TEST_F(DesktopBackendTest, NotificationsNeedAServerOnTheSessionBus) {
  EXPECT_FALSE(desktop->notification_server_available());
  EXPECT_FALSE(desktop->show_notification("t", "b", ""));

  FakeNotificationServer server(g_test_dbus_get_bus_address(bus_));
  EXPECT_TRUE(desktop->notification_server_available());
  auto shown = desktop->show_notification("Due today", "3 tasks \"quoted\"", "");
  ASSERT_TRUE(shown) << shown.error();
  const std::string call = server.last();
  EXPECT_NE(call.find("'Brevora Tasks'"), std::string::npos) << call;
  EXPECT_NE(call.find("'Due today'"), std::string::npos) << call;
  EXPECT_NE(call.find("3 tasks \"quoted\""), std::string::npos) << call;
  EXPECT_NE(call.find("'desktop-entry': <'com.brevora.tasks'>"), std::string::npos) << call;
}

TEST(NotificationBody, IsEscapedOnlyForAServerThatRendersMarkup) {
  struct Case {
    const char* what;
    std::string text;
    bool markup;
    std::string sent;
  };
  // The control-character literal is split because "\x01b" would read as a single hex escape, and
  // the NUL case passes its length 3 because the constructor would otherwise stop at the NUL.
  const Case cases[] = {
      {"markup of a teammate's comment", "<b>hi</b> <a href=\"http://x\">x</a> <img src='y'/>",
       true,
       "&lt;b&gt;hi&lt;/b&gt; &lt;a href=&quot;http://x&quot;&gt;x&lt;/a&gt; &lt;img "
       "src=&apos;y&apos;/&gt;"},
      {"ampersands, also ones that look like entities", "Tom & Jerry &amp; &#60;", true,
       "Tom &amp; Jerry &amp;amp; &amp;#60;"},
      {"control characters",
       std::string("a\x01"
                   "b\x1f"),
       true, "a&#x1;b&#x1f;"},
      {"line breaks and tabs stay", "one\ntwo\tthree", true, "one\ntwo\tthree"},
      {"text beyond ASCII", "Überprüfung – “done” 🎉", true, "Überprüfung – “done” 🎉"},
      {"a plain-text server gets the text itself", "<b>Tom & Jerry</b>", false,
       "<b>Tom & Jerry</b>"},
      {"bytes that are not UTF-8 are replaced", std::string("a\xff<"), true, "a\uFFFD&lt;"},
      {"a NUL inside the text is replaced, not an end", std::string("a\0b", 3), false, "a\uFFFDb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(notification_body(c.text, c.markup), c.sent);
  }
}

TEST_F(DesktopBackendTest, MarkupServerGetsEscapedBodiesAndIsAskedOnce) {
  FakeNotificationServer server(g_test_dbus_get_bus_address(bus_), {"body", "body-markup"});
  ASSERT_TRUE(desktop->show_notification("Priya <mentioned> you", "<a href='x'>Tom</a> & co", ""));
  EXPECT_EQ(server.last_body(), "&lt;a href=&apos;x&apos;&gt;Tom&lt;/a&gt; &amp; co");
  // The summary is never markup.
  EXPECT_NE(server.last().find("'Priya <mentioned> you'"), std::string::npos) << server.last();
  ASSERT_TRUE(desktop->show_notification("Again", "1 < 2", ""));
  EXPECT_EQ(server.last_body(), "1 &lt; 2");
  // Two notifications went through the same client, and the second was still escaped, so the first
  // answer was remembered.
  EXPECT_EQ(server.capability_queries(), 1);
}

TEST_F(DesktopBackendTest, PlainServerGetsTheTextItself) {
  FakeNotificationServer server(g_test_dbus_get_bus_address(bus_), {"body", "actions"});
  ASSERT_TRUE(desktop->show_notification("t", "<b>Tom & Jerry</b>", ""));
  EXPECT_EQ(server.last_body(), "<b>Tom & Jerry</b>");
}

TEST_F(DesktopBackendTest, AServerWithActionsGetsTheDefaultActionAndAClickLeadsToItsTarget) {
  // Declared before the client, whose handler holds a reference to it, so it is destroyed after
  // the client.
  std::vector<std::string> opened;
  const auto clicking =
      make_gtk_desktop_services([&opened](const std::string& target) { opened.push_back(target); });
  FakeNotificationServer server(g_test_dbus_get_bus_address(bus_), {"body", "actions"});
  ASSERT_TRUE(clicking->show_notification("Priya mentioned you", "b", "to the task"));
  const std::string call = server.last();
  EXPECT_NE(call.find("['default', 'Open']"), std::string::npos) << call;
  EXPECT_NE(call.find("'Brevora Tasks', 0, 'com.brevora.tasks'"), std::string::npos) << call;
  // With an empty target there is nothing to open, so the action list stays empty although this
  // server supports actions.
  ASSERT_TRUE(clicking->show_notification("Due today", "b", ""));
  EXPECT_NE(server.last().find("'b', [], {"), std::string::npos) << server.last();

  server.invoke(7, "another-button");
  server.invoke(7, "default");
  server.invoke(7, "default");  // a second click: the target was taken
  // The handler runs on the main thread, so the default context has to be iterated here. The wait
  // ends with the first target or after 200 rounds of 5 ms, about one second.
  for (int i = 0; i < 200 && opened.empty(); ++i) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Further rounds give a wrongly delivered second target time to show up; comparing right after
  // the first could miss it.
  for (int i = 0; i < 20; ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_EQ(opened, std::vector<std::string>{"to the task"});
}

TEST_F(DesktopBackendTest, AServerWithoutActionsGetsNoneAsBefore) {
  FakeNotificationServer server(g_test_dbus_get_bus_address(bus_), {"body"});
  ASSERT_TRUE(desktop->show_notification("Priya mentioned you", "b", "to the task"));
  EXPECT_NE(server.last().find("'b', [], {"), std::string::npos) << server.last();
}

// The opener writes the file from its own process, so this polls for up to 500 rounds of 10 ms,
// about five seconds. A missing file counts as empty, the first non-empty content is taken as the
// result, and a timeout returns an empty string.
std::string wait_for_file(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    if (!s.str().empty()) {
      return s.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST_F(DesktopBackendTest, OpenerCommandGetsTheUrlAsOneArgumentNeverThroughAShell) {
  gchar* made = g_dir_make_tmp("brevora-opener-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const std::string dir = made;
  g_free(made);
  const std::string out = dir + "/url";
  const std::string marker = dir + "/pwned";
  // With sh -c, the first argument after the script becomes $0, so the file receives exactly the
  // one argument that the opener command was given.
  const std::string command = "sh -c 'printf %s \"$0\" > " + out + "'";
  ASSERT_EQ(setenv("BREVORA_OPENER", command.c_str(), 1), 0);
  // If a shell parsed this URL, the semicolon would start a touch of the marker file, with ${IFS}
  // expanding to whitespace, and $(id) would be replaced by output. An identical URL in the file
  // and no marker show that neither happened.
  const std::string url = "http://localhost:3001/x?a=1;touch${IFS}" + marker + "&b=$(id)";
  ASSERT_TRUE(desktop->open_url(url));
  EXPECT_EQ(wait_for_file(out), url);
  EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));

  // The same client sees each new value, so the variable is read at every open_url call. A program
  // that can't be started is reported by the call itself.
  ASSERT_EQ(setenv("BREVORA_OPENER", "/nonexistent/opener", 1), 0);
  EXPECT_FALSE(desktop->open_url(url));
  // The unclosed quote makes the command line unparsable, and the error has to name the variable
  // it came from.
  ASSERT_EQ(setenv("BREVORA_OPENER", "sh -c 'unterminated", 1), 0);
  auto bad = desktop->open_url(url);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("BREVORA_OPENER: ")) << bad.error();
  // The environment belongs to the whole process, so the variable must not outlive this test.
  unsetenv("BREVORA_OPENER");
  // g_rmdir removes only an empty directory, so the file goes first.
  g_remove(out.c_str());
  g_rmdir(dir.c_str());
}

}  // namespace
}  // namespace brevora::services
