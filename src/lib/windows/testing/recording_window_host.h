/*
 * Window operations pass through one helper that logs the call and then updates the sets behind
 * the read-backs. Emitted events go to a list of their own, so their order relative to the calls
 * is not kept.
 */
#pragma once
// A WindowHost for tests: records every operation as "<op> <label>" in order and keeps a little
// window state so the read-backs answer sensibly.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/windows/window_host.h"

namespace brevora::testing {

class RecordingWindowHost final : public WindowHost {
 public:
  // Both windows exist from the start, but neither is visible or minimized until an operation
  // makes it so.
  RecordingWindowHost() : windows_{std::string(kMainWindow), std::string(kQuickAddWindow)} {}

  std::vector<std::string> calls;
  std::vector<std::pair<std::string, Json>> events;  // (label or "*", event + payload)
  std::optional<int> quit_status;
  std::set<std::string, std::less<>> maximized;  // what is_maximized answers; set by the test

  // Only existence changes: a window shown before its removal still reads as visible.
  void remove_window(std::string_view label) { windows_.erase(std::string(label)); }

  bool exists(std::string_view label) const override {
    return windows_.count(std::string(label)) > 0;
  }
  bool is_visible(std::string_view label) const override {
    return visible_.count(std::string(label)) > 0;
  }
  bool is_minimized(std::string_view label) const override {
    return minimized_.count(std::string(label)) > 0;
  }
  bool is_maximized(std::string_view label) const override { return maximized.contains(label); }

  void show(std::string_view label) override {
    op("show", label, [&] { visible_.insert(std::string(label)); });
  }
  void hide(std::string_view label) override {
    op("hide", label, [&] { visible_.erase(std::string(label)); });
  }
  void set_focus(std::string_view label) override {
    op("focus", label, [] {});
  }
  void minimize(std::string_view label) override {
    op("minimize", label, [&] { minimized_.insert(std::string(label)); });
  }
  void unminimize(std::string_view label) override {
    op("unminimize", label, [&] { minimized_.erase(std::string(label)); });
  }
  void center(std::string_view label) override {
    op("center", label, [] {});
  }
  // Leaves `maximized` alone, so is_maximized() keeps answering what the test set.
  void toggle_maximize(std::string_view label) override {
    op("toggle_maximize", label, [] {});
  }
  void start_dragging(std::string_view label) override {
    op("start_dragging", label, [] {});
  }
  // Logged as "close", not under the method's name; the window stays as it was, since a request
  // alone closes nothing.
  void request_close(std::string_view label) override {
    op("close", label, [] {});
  }

  void emit_all(std::string_view event, const Json& payload) override {
    events.emplace_back("*", Json{{"event", event}, {"payload", payload}});
  }
  // Unlike the state changes in op(), this does not depend on the label naming an existing window.
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    events.emplace_back(std::string(label), Json{{"event", event}, {"payload", payload}});
  }
  void quit(int status) override {
    calls.push_back("quit " + std::to_string(status));
    quit_status = status;
  }

 private:
  // Logs before it looks at the window, so a call on a missing label still shows up in `calls`
  // while the state stays unchanged. A test can thus tell an operation that was never requested
  // from one that had no effect.
  template <class F>
  void op(const char* name, std::string_view label, F apply) {
    calls.push_back(std::string(name) + " " + std::string(label));
    if (exists(label)) {
      apply();
    }
  }

  std::set<std::string> windows_;
  std::set<std::string> visible_;
  std::set<std::string> minimized_;
};

}  // namespace brevora::testing
