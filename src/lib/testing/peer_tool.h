#pragma once
// The plumbing of the D-Bus peers that end-to-end tests drive over pipes: JSON lines on standard
// output, the session bus, a well-known name taken without queueing, and commands read line by
// line from standard input while the default main context runs.

#include <gio/gio.h>

#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lib/gobject_ptr.h"

namespace brevora::testing {

// One line to the test reading standard output, flushed at once.
inline void answer(const nlohmann::json& j) { std::cout << j.dump() << std::endl; }

// The session bus of DBUS_SESSION_BUS_ADDRESS, or null after an {"error": ...} line.
inline GPtr<GDBusConnection> session_bus() {
  GError* raw = nullptr;
  GPtr<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  const GErrorPtr error{raw};
  if (!bus) {
    answer({{"error", error ? error->message : "no session bus"}});
  }
  return bus;
}

// Takes `name` on `bus` unless another connection holds it; the reason when it cannot.
inline std::optional<std::string> take_name(GDBusConnection* bus, const char* name) {
  GError* raw = nullptr;
  const GVariantPtr reply{g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw)};
  const GErrorPtr error{raw};
  if (!reply) {
    return error ? error->message : "RequestName failed";
  }
  guint32 result = 0;
  g_variant_get(reply.get(), "(u)", &result);
  if (result != 1) {  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
    return std::string(name) + " is taken";
  }
  return std::nullopt;
}

// Serves every interface of the `introspection` XML at `path` through `vtable` (which must outlive
// the bus) and takes `name`, then answers {"ready": true}; false after an {"error": ...} line.
inline bool serve_object(GDBusConnection* bus, const char* introspection, const char* path,
                         const GDBusInterfaceVTable* vtable, gpointer data, const char* name) {
  GError* raw = nullptr;
  const GOwned<GDBusNodeInfo, g_dbus_node_info_unref> node{
      g_dbus_node_info_new_for_xml(introspection, &raw)};
  if (!node) {
    const GErrorPtr error{raw};
    answer({{"error", error ? error->message : "bad introspection XML"}});
    return false;
  }
  for (GDBusInterfaceInfo** iface = node->interfaces; *iface != nullptr; ++iface) {
    if (g_dbus_connection_register_object(bus, path, *iface, vtable, data, nullptr, &raw) == 0) {
      const GErrorPtr error{raw};
      answer({{"error", error ? error->message : "cannot register an object"}});
      return false;
    }
  }
  if (auto taken = take_name(bus, name)) {
    answer({{"error", *taken}});
    return false;
  }
  answer({{"ready", true}});
  return true;
}

// Runs the default main context, handing each line of standard input (without its line end) to
// `on_line`, until `on_line` answers false or the input ends.
template <class OnLine>
void read_lines(OnLine on_line) {
  struct State {
    OnLine* on_line;
    bool running = true;
  } state{&on_line};
  const GOwned<GIOChannel, g_io_channel_unref> in{g_io_channel_unix_new(0)};
  g_io_add_watch(
      in.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
        auto* s = static_cast<State*>(data);
        gchar* raw = nullptr;
        gsize length = 0;
        if (g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr) !=
            G_IO_STATUS_NORMAL) {
          s->running = false;
          return G_SOURCE_REMOVE;
        }
        const GCharPtr owned{raw};
        std::string line(raw, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
          line.pop_back();
        }
        s->running = (*s->on_line)(line);
        return s->running ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      &state);
  while (state.running) {
    g_main_context_iteration(nullptr, TRUE);
  }
}

// Answers one JSON line per command line "<command> [argument]": `quit` answers {"ok": true}
// and ends; any other goes to `handle(command, argument)`, a thrown error answering
// {"error": ...}. Returns on `quit` or when input ends.
template <class Handle>
void serve_commands(Handle handle) {
  read_lines([&handle](const std::string& line) {
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "quit") {
      answer({{"ok", true}});
      return false;
    }
    try {
      answer(handle(command, argument));
    } catch (const std::exception& e) {
      answer({{"error", e.what()}});
    }
    return true;
  });
}

}  // namespace brevora::testing
