#pragma once
// The command interface between the user interface and the shell.
//
// A call names a command and carries one JSON object of named arguments; it ends in exactly one
// reply: a JSON value, raw bytes, or an error text. Names match exactly. Each command declares
// its arguments; a missing or mistyped argument refuses the call before the handler runs.
// Synchronous handlers run on the main thread inside dispatch(); asynchronous ones run on the
// task runtime and their reply is posted back to the main thread.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/result.h"

namespace brevora {

using Json = nlohmann::json;

// A raw binary result; the page receives it as an ArrayBuffer, not as JSON.
struct Bytes {
  std::string data;
};

using CommandValue = std::variant<Json, Bytes>;
using CommandResult = Result<CommandValue>;
using Reply = std::function<void(CommandResult)>;

enum class ArgType { Text, Boolean, Integer, Number, Object, Array, Any };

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
  // For handlers that finish later by themselves (they must call reply exactly once, from any
  // thread; the router delivers it on the main thread).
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
