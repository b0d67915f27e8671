// A StatusNotifierWatcher and host for end-to-end tests. Takes the watcher's name on the session
// bus, then answers one JSON line per command read from standard input:
//   wait-item [ms]   -> {"service": "..."} once an item has registered
//   item             -> the item's properties (Id, Title, ToolTip, XAyatanaLabel, Menu, ...)
//   menu             -> {"items": [{id, label, enabled, visible}, ...]}
//   click <label>    -> {"ok": true}
//   quit
// Failures answer {"error": "..."}.

#include <gio/gio.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "tray/testing/sni_peer.h"

namespace {

using brevora::testing::SniPeer;
using Json = SniPeer::Json;

void answer(const Json& j) { std::cout << j.dump() << std::endl; }

Json handle(SniPeer& peer, const std::string& line, bool& running) {
  const auto space = line.find(' ');
  const std::string cmd = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  if (cmd == "quit") {
    running = false;
    return {{"ok", true}};
  }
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

  struct State {
    SniPeer* peer;
    bool running = true;
  } state{&peer};
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(
      in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
      [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
        auto* s = static_cast<State*>(data);
        gchar* raw = nullptr;
        gsize length = 0;
        if (g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr) !=
            G_IO_STATUS_NORMAL) {
          s->running = false;
          return G_SOURCE_REMOVE;
        }
        std::string line(raw, length);
        g_free(raw);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
          line.pop_back();
        }
        try {
          answer(handle(*s->peer, line, s->running));
        } catch (const std::exception& e) {
          answer({{"error", e.what()}});
        }
        return s->running ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      &state);
  while (state.running) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_io_channel_unref(in);
  return 0;
}
