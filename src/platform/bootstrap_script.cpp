/*
 * Assembles the script that links a page to the shell, splicing the window's label and the build's
 * settings into fixed JavaScript text.
 */
#include "platform/bootstrap_script.h"

#include <nlohmann/json.hpp>

#include "brevora/build_config.h"
#include "lib/destinations.h"

namespace brevora::platform {
namespace {

// dump() quotes and escapes the values, so the result can stand in the script as an object
// literal.
std::string config_json() {
  using config::configured_url;
  return nlohmann::json{{"apiBaseUrl", configured_url(config::kApiBaseUrl)},
                        {"mcpUrl", configured_url(config::kMcpUrl)},
                        {"webOrigin", configured_url(config::kWebOrigin)},
                        {"siteOrigin", configured_url(config::kSiteOrigin)},
                        {"devApiOrigin", config::dev_api_origin()},
                        {"productName", config::kProductName},
                        {"version", config::kVersion}}
      .dump();
}

}  // namespace

// A second run in the same page returns early and keeps the existing listeners. If "a" is emitted
// twice before anyone listens, the first listener gets both payloads in order and the queue is
// dropped; a second listener gets only later ones. Queuing resumes when the last listener is
// removed. Each call has its own try block, so one throwing listener does not keep the event from
// the others.
std::string bootstrap_script(std::string_view label) {
  // Events that arrive before the page listens are kept and handed to the first listener.
  return R"JS((function () {
  if (window.__BREVORA_IPC__) return;
  var listeners = new Map();
  var pending = new Map();
  var api = {
    label: )JS" +
         nlohmann::json(std::string(label)).dump() +
         R"JS(,
    config: Object.freeze()JS" +
         config_json() +
         R"JS(),
    listen: function (event, fn) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(fn);
      var queued = pending.get(event);
      if (queued) {
        pending.delete(event);
        queued.forEach(function (p) { try { fn(p); } catch (e) { console.error(e); } });
      }
      return function () { var set = listeners.get(event); if (set) set.delete(fn); };
    },
    emit: function (event, payload) {
      var set = listeners.get(event);
      if (!set || set.size === 0) {
        if (!pending.has(event)) pending.set(event, []);
        pending.get(event).push(payload);
        return;
      }
      set.forEach(function (fn) { try { fn(payload); } catch (e) { console.error(e); } });
    }
  };
  Object.defineProperty(window, '__BREVORA_IPC__', { value: Object.freeze(api) });
})();)JS";
}

}  // namespace brevora::platform
