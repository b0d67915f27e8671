/*
 * Serves `ipc:` requests from WebKit pages by handing them to a command router. receive() reads
 * the body and looks up the window label on the main thread, then parses a small body at once or
 * sends a large one to a worker, whose result comes back through resume(). Both ways meet in
 * dispatch(), which sends a refusal or runs the command with a callback that finishes the request.
 * The pending request is shared between these steps, and if the last holder lets go without an
 * answer, its destructor sends one.
 */
#include "platform/ipc_scheme.h"

#include <libsoup/soup.h>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "lib/gobject_ptr.h"
#include "lib/log.h"
#include "lib/main_thread.h"
#include "lib/task_runtime.h"
#include "platform/ipc_transport.h"

namespace brevora::platform {
namespace {

constexpr const char* kIpcScheme = "ipc";

// Bodies up to this size are parsed in place; larger ones (attachments) on the task runtime,
// so the window never waits for them.
constexpr std::size_t kParseInPlaceBytes = std::size_t{64} * 1024;

// One request from the page until its response. Finishes at most once; dropped unfinished, it
// answers an internal error, so no path leaves the page's fetch waiting. Main thread only.
class PendingRequest {
 public:
  // Takes its own reference, since the answer may come long after WebKit's callback has returned.
  explicit PendingRequest(WebKitURISchemeRequest* request) : request_(retain(request)) {}
  ~PendingRequest() { finish(encode_ipc_answer(fail("internal error: the request was dropped"))); }
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  void finish(const IpcResponse& answer) noexcept {
    if (!request_) {
      return;
    }
    // Moving the reference out empties the member before anything is sent, so a second finish(),
    // or the destructor after it, returns at the check above. The local releases the request on
    // return.
    const GPtr<WebKitURISchemeRequest> request = std::move(request_);
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
    // The stream holds its own reference to the bytes, and g_bytes_new() copied the body, so
    // `answer` need not outlive this call.
    g_bytes_unref(bytes);
    auto response = adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The header list replaces the response's own content type, so it is among them.
    for (const auto& [name, value] : ipc_headers(answer)) {
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request.get(), response.get());
  }

 private:
  GPtr<WebKitURISchemeRequest> request_;
};

// Reads the body up to one byte past the cap; a read error ends the text where it happened.
std::string read_body(GInputStream* stream) {
  std::string out;
  if (stream == nullptr) {
    return out;
  }
  std::string buffer(std::size_t{64} * 1024, '\0');
  // With `<=`, a body of exactly the cap gets one more read. If that brings bytes, the text ends
  // over the cap, by one 64 KiB buffer at most, and read_ipc_request() turns it into a 413.
  while (out.size() <= kMaxIpcBodyBytes) {
    const gssize n = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, nullptr);
    if (n <= 0) {
      break;
    }
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return out;
}

class IpcScheme : public std::enable_shared_from_this<IpcScheme> {
 public:
  IpcScheme(const CommandRouter& router, LabelOfView label_of)
      : router_(router), label_of_(std::move(label_of)) {}

  void receive(WebKitURISchemeRequest* raw) {
    auto pending = std::make_shared<PendingRequest>(raw);
    guard(*pending, [&] {
      const char* method = webkit_uri_scheme_request_get_http_method(raw);
      const char* path = webkit_uri_scheme_request_get_path(raw);
      auto stream = adopt(webkit_uri_scheme_request_get_http_body(raw));
      std::string body = read_body(stream.get());
      std::string label = label_of_(webkit_uri_scheme_request_get_web_view(raw));
      std::string verb = method != nullptr ? method : "";
      std::string where = path != nullptr ? path : "";
      if (body.size() <= kParseInPlaceBytes) {
        dispatch(pending, read_ipc_request(verb, where, body), std::move(label));
        return;
      }
      // The worker sees only text; the request itself stays here, on the main thread.
      const std::uint64_t id = ++last_id_;
      // The map keeps the request alive while the worker parses. If this object goes first, the
      // map goes with it and the request's destructor answers the page.
      parsing_.emplace(id, pending);
      TaskRuntime::shared().spawn([weak = weak_from_this(), id, verb = std::move(verb),
                                   where = std::move(where), body = std::move(body),
                                   label = std::move(label)] {
        auto read = read_ipc_request(verb, where, body);
        // The weak pointer is locked only back on the main thread. A lock on the worker could make
        // it the last owner, and the WebKit requests in the map would then be released on the
        // wrong thread.
        post_to_main([weak, id, read = std::move(read), label]() mutable {
          if (auto self = weak.lock()) {
            self->resume(id, std::move(read), std::move(label));
          }
        });
      });
    });
  }

 private:
  void resume(std::uint64_t id, std::variant<IpcCall, IpcResponse> read, std::string label) {
    auto it = parsing_.find(id);
    if (it == parsing_.end()) {
      return;
    }
    auto pending = std::move(it->second);
    // Erased before the dispatch, so from here on only this local and the router's callback hold
    // the request.
    parsing_.erase(it);
    guard(*pending, [&] { dispatch(pending, std::move(read), std::move(label)); });
  }

  void dispatch(const std::shared_ptr<PendingRequest>& pending,
                std::variant<IpcCall, IpcResponse> read, std::string label) const {
    if (const auto* refused = std::get_if<IpcResponse>(&read)) {
      pending->finish(*refused);
      return;
    }
    const auto& call = std::get<IpcCall>(read);
    // The callback owns a share of the request, so the command may answer after this returns; a
    // callback destroyed uncalled still leads to an answer through the destructor.
    router_.dispatch(
        call.command, call.args, CallContext{std::move(label)},
        [pending](const CommandResult& result) { pending->finish(encode_ipc_answer(result)); });
  }

  // Whatever fails on the way, the page gets its answer.
  template <class Body>
  static void guard(PendingRequest& pending, const Body& body) noexcept {
    // `body` runs to its end before guard() returns, which is why the callers' lambdas may capture
    // locals by reference. If an answer went out before the throw, the finish() below does nothing
    // and only the log line is left.
    try {
      body();
    } catch (const std::exception& e) {
      log_line(std::string("ipc request: ") + e.what());
      pending.finish(encode_ipc_answer(fail(std::string("internal error: ") + e.what())));
    } catch (...) {
      log_line("ipc request: unknown exception");
      pending.finish(encode_ipc_answer(fail("internal error: unknown exception")));
    }
  }

  const CommandRouter& router_;
  LabelOfView label_of_;
  std::map<std::uint64_t, std::shared_ptr<PendingRequest>> parsing_;  // parsed on a worker
  std::uint64_t last_id_ = 0;
};

}  // namespace

void register_ipc_scheme(WebKitWebContext* context, const CommandRouter& router,
                         LabelOfView label_of) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
  // The user data is a shared_ptr on the heap, deleted by the last lambda when WebKit drops the
  // registration. The object has to be owned by a shared_ptr, or weak_from_this() in receive()
  // would yield an empty pointer.
  webkit_web_context_register_uri_scheme(
      context, kIpcScheme,
      [](WebKitURISchemeRequest* request, gpointer data) {
        (*static_cast<std::shared_ptr<IpcScheme>*>(data))->receive(request);
      },
      new std::shared_ptr<IpcScheme>(std::make_shared<IpcScheme>(router, std::move(label_of))),
      [](gpointer data) { delete static_cast<std::shared_ptr<IpcScheme>*>(data); });
}

}  // namespace brevora::platform
