/*
 * Looks up a command by name, checks its declared arguments and runs its handler in the way its
 * kind asks for. dispatch() passes the caller's Reply along that path, and whichever step ends the
 * call answers it: a refusal, the handler's result, or the Reply destructor. A Reply's target is a
 * heap object behind an atomic pointer, and whoever swaps the pointer out gains the sole right to
 * deliver. The command table has no lock, so registering must not overlap a lookup on another
 * thread.
 */
#include "lib/command_router.h"

#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "lib/log.h"
#include "lib/main_thread.h"
#include "lib/task_runtime.h"

namespace brevora {
namespace {

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::Text:
      return "a string";
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Integer:
      return "an integer";
    case ArgType::Number:
      return "a number";
    case ArgType::Object:
      return "an object";
    case ArgType::Array:
      return "an array";
    case ArgType::Any:
      return "a value";
  }
  return "a value";
}

// Integer takes signed and unsigned whole numbers but not 1.0, which the JSON library holds as a
// float; Number takes all of these. A null passes only for Any.
bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::Text:
      return value.is_string();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::Integer:
      return value.is_number_integer();
    case ArgType::Number:
      return value.is_number();
    case ArgType::Object:
      return value.is_object();
    case ArgType::Array:
      return value.is_array();
    case ArgType::Any:
      return true;
  }
  return false;
}

// Takes each declared argument by its exact name; the first missing or mistyped one refuses.
Result<void> check_args(std::string_view command, const std::vector<ArgRule>& rules,
                        const Json& args) {
  // Rules are checked in declaration order, so the first failure decides the text. Arguments
  // without a rule pass unnoticed, and a command with no rules accepts even a non-object.
  for (const auto& rule : rules) {
    if (!args.is_object() || !args.contains(rule.name)) {
      return fail(missing_argument_text(command, rule.name));
    }
    if (!has_type(args.at(rule.name), rule.type)) {
      return fail(mistyped_argument_text(command, rule.name, rule.type));
    }
  }
  return {};
}

// Deferred handlers do not come through here, since they return no result to convert.
CommandResult run_handler(const CommandRouter::Handler& handler, const Json& args,
                          const CallContext& ctx) {
  try {
    return handler(args, ctx);
  } catch (const std::exception& e) {
    return fail(std::string("internal error: ") + e.what());
  } catch (...) {
    return fail("internal error: unknown exception");
  }
}

}  // namespace

// Kept on the heap so that one pointer swap claims both the delivery function and the thread it
// belongs to.
struct Reply::Target {
  Deliver deliver;
  std::thread::id owner;
};

Reply::Reply(Deliver deliver)
    : target_(new Target{std::move(deliver), std::this_thread::get_id()}) {}

// Leaves the source empty, so its destructor answers nothing.
Reply::Reply(Reply&& other) noexcept : target_(other.target_.exchange(nullptr)) {}

// The call held so far is answered before the new one is taken over; otherwise its caller would
// never hear back. Without the self check, assigning a Reply to itself would use up its own call.
Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    (*this)(fail(kNoAnswerText));
    target_ = other.target_.exchange(nullptr);
  }
  return *this;
}

Reply::~Reply() { (*this)(fail(kNoAnswerText)); }

void Reply::operator()(CommandResult result) noexcept {
  // A later or racing caller, an empty Reply and the destructor after an answer all read null here
  // and return.
  std::unique_ptr<Target> target(target_.exchange(nullptr));
  if (!target) {
    return;
  }
  if (target->owner == std::this_thread::get_id()) {
    guarded("reply", [&] { target->deliver(std::move(result)); });
    return;
  }
  guarded("reply", [&] {
    // Moved, never copied, into the posted closure: no reference to the target stays here.
    auto box = std::make_shared<std::pair<std::unique_ptr<Target>, CommandResult>>(
        std::move(target), std::move(result));
    // The shared_ptr keeps this closure copyable, which a captured unique_ptr would not.
    post_to_main([box = std::move(box)] { box->first->deliver(std::move(box->second)); });
  });
}

std::string unknown_command_text(std::string_view name) {
  return "unknown command: " + std::string(name);
}

// For command echo and argument text: "invalid args `text` for command `echo`: command echo
// missing required key text".
std::string missing_argument_text(std::string_view command, std::string_view arg) {
  return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) +
         "`: command " + std::string(command) + " missing required key " + std::string(arg);
}

std::string mistyped_argument_text(std::string_view command, std::string_view arg, ArgType want) {
  return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) +
         "`: expected " + type_name(want);
}

void CommandRouter::add(std::string name, Entry entry) {
  // emplace() would silently keep the first entry on a duplicate name, so the clash is caught
  // beforehand.
  if (table_.contains(name)) {
    throw std::logic_error("command registered twice: " + name);
  }
  table_.emplace(std::move(name), std::move(entry));
}

void CommandRouter::add_sync(std::string name, std::vector<ArgRule> args, Handler handler) {
  add(std::move(name), Entry{Kind::Sync, std::move(args), std::move(handler), nullptr});
}

void CommandRouter::add_async(std::string name, std::vector<ArgRule> args, Handler handler) {
  add(std::move(name), Entry{Kind::Async, std::move(args), std::move(handler), nullptr});
}

void CommandRouter::add_deferred(std::string name, std::vector<ArgRule> args,
                                 DeferredHandler handler) {
  add(std::move(name), Entry{Kind::Deferred, std::move(args), nullptr, std::move(handler)});
}

bool CommandRouter::has(std::string_view name) const { return table_.find(name) != table_.end(); }

void CommandRouter::dispatch(std::string_view name, const Json& args, const CallContext& ctx,
                             Reply reply) const {
  const auto it = table_.find(name);
  if (it == table_.end()) {
    reply(fail(unknown_command_text(name)));
    return;
  }
  const Entry& entry = it->second;
  if (auto ok = check_args(name, entry.args, args); !ok) {
    reply(fail(ok.error()));
    return;
  }
  switch (entry.kind) {
    case Kind::Sync:
      reply(run_handler(entry.handler, args, ctx));
      return;
    // The task can outlive this call, so it holds copies of the handler, args and ctx. The
    // move-only Reply sits in a shared_ptr so that the closure stays copyable.
    case Kind::Async:
      // A task the runtime never runs (stopped at exit) drops its reply, which then answers.
      TaskRuntime::shared().spawn(
          [handler = entry.handler, args, ctx, reply = std::make_shared<Reply>(std::move(reply))] {
            (*reply)(run_handler(handler, args, ctx));
          });
      return;
    case Kind::Deferred:
      // A handler that throws has dropped its reply on the way out, which answered.
      guarded("deferred command", [&] { entry.deferred(args, ctx, std::move(reply)); });
      return;
  }
}

}  // namespace brevora
