/*
 * Registers small commands that exercise each kind of answer the router can carry: JSON, raw bytes
 * and an error, from both synchronous and asynchronous handlers. They keep no state, so calls are
 * independent of each other.
 */
#include "app/test_probes.h"

#include <chrono>
#include <thread>

namespace brevora {

void register_test_probes(CommandRouter& router) {
  router.add_sync(
      "test.echo", {{"value", ArgType::Any}},
      [](const Json& args, const CallContext& ctx) -> CommandResult {
        return CommandValue{Json{{"value", args.at("value")}, {"window", ctx.window_label}}};
      });
  router.add_async(
      "test.sleep_echo", {{"value", ArgType::Text}, {"ms", ArgType::Integer}},
      [](const Json& args, const CallContext&) -> CommandResult {
        // Blocks the thread that runs the command, so calls with different delays can finish in
        // another order than they started.
        std::this_thread::sleep_for(std::chrono::milliseconds(args.at("ms").get<int>()));
        return CommandValue{Json(args.at("value"))};
      });
  router.add_sync("test.bytes", {{"length", ArgType::Integer}},
                  [](const Json& args, const CallContext&) -> CommandResult {
                    const auto length = args.at("length").get<std::size_t>();
                    std::string data(length, '\0');
                    for (std::size_t i = 0; i < length; ++i) {
                      // Counts 0 to 255 and starts again, so byte 299 is 43. Every byte value
                      // appears once the length reaches 256, zero included.
                      data[i] = static_cast<char>(i % 256);
                    }
                    return CommandValue{Bytes{std::move(data)}};
                  });
  router.add_sync("test.fail", {}, [](const Json&, const CallContext&) -> CommandResult {
    return fail("Could not do the test thing: on purpose");
  });
}

}  // namespace brevora
