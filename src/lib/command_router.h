#pragma once
// The command interface between the user interface and the shell.
//
// A call names a command and carries one JSON object of named arguments; it ends in exactly one
// reply: a JSON value, raw bytes, or an error text. Names match exactly. Each command declares
// its arguments; a missing or mistyped argument refuses the call before the handler runs.
// Synchronous handlers run on the main thread inside dispatch(); asynchronous ones run on the
// task runtime and their reply is posted back to the main thread. A handler that throws answers
// "internal error: …".

#include <atomic>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lib/result.h"

namespace brevora {

// Objects keep their members in the order they were built or parsed: records that cross to the
// page (a LoopbackHandle, a StoredToken) come out in their specified field order.
using Json = nlohmann::ordered_json;

// A raw binary result; the page receives it as an ArrayBuffer, not as JSON.
struct Bytes {
  std::string data;
};

using CommandValue = std::variant<Json, Bytes>;
using CommandResult = Result<CommandValue>;

// The one answer to one call. Move-only, and answered at most once from any thread (when two
// threads race, the first answer wins). The answer is delivered on the thread that made the
// reply (the main thread, in dispatch): in place when answered there, through post_to_main()
// otherwise; the delivery function, and whatever it holds (a WebKit request), is destroyed on
// that thread too. Dropped unanswered, it answers kNoAnswerText.
class Reply {
 public:
  using Deliver = std::function<void(CommandResult)>;

  Reply() = default;  // answers nothing
  explicit Reply(Deliver deliver);
  // Any function of a CommandResult, so callers pass a lambda.
  // NOLINTBEGIN(google-explicit-constructor, bugprone-forwarding-reference-overload)
  template <class F>
  requires(std::is_invocable_v<F&, CommandResult> && !std::is_same_v<std::decay_t<F>, Reply>)
      Reply(F&& deliver)
      : Reply(Deliver(std::forward<F>(deliver))) {}
  // NOLINTEND(google-explicit-constructor, bugprone-forwarding-reference-overload)
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&& other) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void operator()(CommandResult result) noexcept;

 private:
  struct Target;
  std::atomic<Target*> target_{nullptr};
};

inline constexpr const char* kNoAnswerText = "internal error: the command gave no answer";

enum class ArgType { Text, Boolean, Integer, Number, Object, Array, Any };

// One declared argument: its exact name and the JSON type it must have.
struct ArgRule {
  std::string name;
  ArgType type;
};

// Who is calling: the label of the window whose page sent the command.
struct CallContext {
  std::string window_label;
};

class CommandRouter {
 public:
  using Handler = std::function<CommandResult(const Json& args, const CallContext& ctx)>;

  void add_sync(std::string name, std::vector<ArgRule> args, Handler handler);
  void add_async(std::string name, std::vector<ArgRule> args, Handler handler);
  // For handlers that finish later by themselves: they answer the reply from any thread (or
  // drop it, which answers an internal error); it is delivered on the main thread.
  using DeferredHandler = std::function<void(const Json& args, const CallContext& ctx, Reply)>;
  void add_deferred(std::string name, std::vector<ArgRule> args, DeferredHandler handler);

  bool has(std::string_view name) const;

  // Main thread only. `reply` is called exactly once, on the main thread (possibly before
  // dispatch returns).
  void dispatch(std::string_view name, const Json& args, const CallContext& ctx, Reply reply) const;

 private:
  enum class Kind { Sync, Async, Deferred };
  struct Entry {
    Kind kind;
    std::vector<ArgRule> args;
    Handler handler;
    DeferredHandler deferred;
  };
  void add(std::string name, Entry entry);

  std::map<std::string, Entry, std::less<>> table_;
};

// Refusal texts, shared so tests and callers agree on them.
std::string unknown_command_text(std::string_view name);
std::string missing_argument_text(std::string_view command, std::string_view arg);
std::string mistyped_argument_text(std::string_view command, std::string_view arg, ArgType want);

// The JSON null result, for commands that answer "nothing".
inline CommandResult null_result() { return CommandValue{Json(nullptr)}; }

}  // namespace brevora
