// A StatusNotifierWatcher and host for end-to-end tests. Takes the watcher's name on the session
// bus, then answers one JSON line per command read from standard input:
//   wait-item [ms]   -> {"service": "..."} once an item has registered
//   item             -> the item's properties (Id, Title, ToolTip, XAyatanaLabel, Menu, ...)
//   menu             -> {"items": [{id, label, enabled, visible}, ...]}
//   click <label>    -> {"ok": true}
//   quit
// Failures answer {"error": "..."}.

#include <gio/gio.h>

#include <string>

#include "lib/testing/peer_tool.h"
#include "tray/testing/sni_peer.h"

namespace {

using brevora::testing::answer;
using brevora::testing::SniPeer;
using Json = SniPeer::Json;

Json handle(SniPeer& peer, const std::string& cmd, const std::string& rest) {
  if (cmd == "wait-item") {
    const int ms = rest.empty() ? 10000 : std::stoi(rest);
    if (!peer.wait_for_item(ms)) {
      return {{"error", "no item registered"}};
    }
    return {{"service", peer.items.back()}};
  }
  if (peer.items.empty()) {
    return {{"error", "no item registered"}};
  }
  const std::string service = peer.items.back();
  if (cmd == "item") {
    auto item = peer.read_item(service);
    return item ? *item : Json{{"error", peer.error()}};
  }
  if (cmd == "menu") {
    auto menu = peer.menu(service);
    return menu ? Json{{"items", *menu}} : Json{{"error", peer.error()}};
  }
  if (cmd == "click") {
    return peer.click(service, rest) ? Json{{"ok", true}} : Json{{"error", peer.error()}};
  }
  return {{"error", "unknown command: " + cmd}};
}

}  // namespace

int main() {
  SniPeer peer;
  if (!peer.become_watcher()) {
    answer({{"error", peer.error()}});
    return 1;
  }
  answer({{"ready", true}});

  brevora::testing::serve_commands(
      [&peer](const std::string& cmd, const std::string& rest) { return handle(peer, cmd, rest); });
  return 0;
}
