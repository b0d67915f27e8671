// The StatusNotifierItem against a real session bus (a private dbus-daemon) with a test peer as
// the watcher and host.
#include "tray/sni_tray.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>

#include "tray/testing/sni_peer.h"

namespace brevora::tray {
namespace {

using testing::SniPeer;

class SniTrayTest : public ::testing::Test {
 protected:
  // One bus serves the whole suite, so each test drops its own icon and peer before the next one
  // starts.
  static void SetUpTestSuite() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Starting the test bus also points DBUS_SESSION_BUS_ADDRESS at it, which is how the peer's
    // address lookup reaches this daemon and not the desktop's.
    g_test_dbus_up(bus_);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // Makes an icon whose callbacks write into this fixture, so the icon must go before the fixture
  // does; the tests ensure that by holding it in a local variable.
  std::unique_ptr<TrayIcon> build(std::chrono::milliseconds host_wait = kHostWait) {
    TrayIconOptions options;
    options.host_wait = host_wait;
    TrayIconEvents handlers;
    handlers.on_menu = [this](std::string_view id) { events.emplace_back(id); };
    handlers.on_no_host = [this] { ++no_host; };
    auto built = build_sni_tray(options, std::move(handlers));
    // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function.
    // The null result lets the calling test stop itself.
    EXPECT_TRUE(built) << (built ? "" : built.error());
    return built ? std::move(*built) : nullptr;
  }

  static GTestDBus* bus_;
  std::vector<std::string> events;
  int no_host = 0;
};
GTestDBus* SniTrayTest::bus_ = nullptr;

TEST_F(SniTrayTest, RegistersAndServesItsPropertiesAndMenu) {
  SniPeer peer;
  ASSERT_TRUE(peer.become_watcher()) << peer.error();
  auto icon = build();
  ASSERT_TRUE(icon);
  ASSERT_TRUE(peer.wait_for_item(5000)) << "the item never registered";
  const std::string service = peer.items.front();

  auto item = peer.read_item(service);
  ASSERT_TRUE(item) << peer.error();
  EXPECT_EQ((*item)["Id"], "brevora-tray");
  EXPECT_EQ((*item)["ToolTip"]["title"], "Brevora Tasks");
  // No title has been set yet, so the label next to the icon must be empty.
  EXPECT_EQ((*item)["XAyatanaLabel"], "");
  EXPECT_EQ((*item)["ItemIsMenu"], true);
  EXPECT_EQ((*item)["Menu"], "/MenuBar");
  EXPECT_EQ((*item)["Status"], "Active");
  // Every size a panel asks for, at scale 1 and 2, so no host scales a pixmap up.
  const auto& pixmaps = (*item)["IconPixmap"];
  // Fatal on a mismatch, since the loop below uses one index for both lists; the pixmaps must also
  // come in the order of kStatusPixmapSizes.
  ASSERT_EQ(pixmaps.size(), kStatusPixmapSizes.size());
  for (std::size_t i = 0; i < pixmaps.size(); ++i) {
    const int size = kStatusPixmapSizes.at(i);
    SCOPED_TRACE(size);
    EXPECT_EQ(pixmaps[i]["width"], size);
    EXPECT_EQ(pixmaps[i]["height"], size);
    // Four bytes per pixel without row padding: a size of 22 would need 22 * 22 * 4 = 1936 bytes.
    EXPECT_EQ(pixmaps[i]["bytes"], size * size * 4);
    // More than half of the pixels must be at least partly visible, which thin strokes without a
    // tile behind them would not reach.
    EXPECT_GT(pixmaps[i]["pixelsWithAlpha"], size * size / 2);
    // Hosts draw the pixmap as it is, on panels of either kind.
    EXPECT_GT(pixmaps[i]["contrastOnDark"], 0.5);
    EXPECT_GT(pixmaps[i]["contrastOnLight"], 0.5);
  }

  // The dbusmenu server exports its layout shortly after start.
  std::optional<SniPeer::Json> menu;
  // Each pass asks again and keeps the newest answer in `menu`, so a failed or empty early reply
  // is simply retried until the deadline.
  SniPeer::pump_until([&] { return (menu = peer.menu(service)) && !menu->empty(); }, 5000);
  ASSERT_TRUE(menu) << peer.error();
  ASSERT_EQ(menu->size(), 3u);
  EXPECT_EQ((*menu)[0]["label"], "Open Brevora Tasks");
  EXPECT_EQ((*menu)[1]["label"], "Quick add task");
  EXPECT_EQ((*menu)[2]["label"], "Quit");
  for (const auto& entry : *menu) {
    EXPECT_EQ(entry["enabled"], true);
    EXPECT_EQ(entry["visible"], true);
  }

  // The clicks deliberately differ from menu order, so the check on `events` shows that ids follow
  // the labels and not the positions.
  for (const char* label : {"Quick add task", "Open Brevora Tasks", "Quit"}) {
    ASSERT_TRUE(peer.click(service, label)) << peer.error();
  }
  // A reply to a click does not prove that on_menu has run, so the loop turns until three ids have
  // arrived. A timeout shows up in the comparison below.
  SniPeer::pump_until([&] { return events.size() == 3; }, 5000);
  EXPECT_EQ(events, (std::vector<std::string>{"tray-quick-add", "tray-open", "tray-quit"}));
}

TEST_F(SniTrayTest, TooltipAndTitleChangesAreReadBackAndAnnounced) {
  SniPeer peer;
  ASSERT_TRUE(peer.become_watcher()) << peer.error();
  auto icon = build();
  ASSERT_TRUE(icon && peer.wait_for_item(5000));
  const std::string service = peer.items.front();

  icon->set_tooltip("3 open, 1 overdue");
  icon->set_title("3");
  auto item = peer.read_item(service);
  ASSERT_TRUE(item) << peer.error();
  EXPECT_EQ((*item)["ToolTip"]["title"], "3 open, 1 overdue");
  EXPECT_EQ((*item)["XAyatanaLabel"], "3");

  icon->set_tooltip("All clear");
  icon->set_title("");
  item = peer.read_item(service);
  ASSERT_TRUE(item);
  EXPECT_EQ((*item)["ToolTip"]["title"], "All clear");
  EXPECT_EQ((*item)["XAyatanaLabel"], "");

  // Waits for at least four signals but compares the exact list, so a missing, reordered or
  // surplus signal received by then fails the test.
  SniPeer::pump_until([&] { return peer.signals.size() >= 4; }, 5000);
  EXPECT_EQ(peer.signals, (std::vector<std::string>{"NewToolTip", "XAyatanaNewLabel", "NewToolTip",
                                                    "XAyatanaNewLabel"}));
}

TEST_F(SniTrayTest, WithoutAWatcherReportsNoHostOnceAndRegistersWithALateOne) {
  auto icon = build(std::chrono::milliseconds(150));
  ASSERT_TRUE(icon);
  // The predicate stays false, so this just runs the main loop for 400 ms, well past the 150 ms
  // host wait.
  SniPeer::pump_until([] { return false; }, 400);
  EXPECT_EQ(no_host, 1);
  // The peer is created only now, so the bus had no watcher from it while the host wait ran out.
  SniPeer peer;
  ASSERT_TRUE(peer.become_watcher()) << peer.error();
  ASSERT_TRUE(peer.wait_for_item(5000)) << "the item did not register with the late watcher";
  auto item = peer.read_item(peer.items.front());
  ASSERT_TRUE(item);
  EXPECT_EQ((*item)["Id"], "brevora-tray");
  // Registering late must not report the missing host a second time.
  EXPECT_EQ(no_host, 1);
}

TEST_F(SniTrayTest, AWatcherInTimeMeansNoFallback) {
  SniPeer peer;
  ASSERT_TRUE(peer.become_watcher()) << peer.error();
  auto icon = build(std::chrono::milliseconds(300));
  ASSERT_TRUE(icon);
  ASSERT_TRUE(peer.wait_for_item(5000));
  // Runs for twice the 300 ms host wait, so a timer left armed after registration would have fired
  // by now.
  SniPeer::pump_until([] { return false; }, 600);
  EXPECT_EQ(no_host, 0);
}

}  // namespace
}  // namespace brevora::tray
