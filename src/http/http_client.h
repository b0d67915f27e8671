#pragma once
// The process-wide HTTP client (libcurl): one connection pool shared by the HTTP bridge, the byte
// fetch and the updater.
//
// Threads: every request blocks the calling thread until it ends, so call it from a worker of the
// task runtime, never from the main thread. A Client may be used from many threads at once; the
// connection pool, DNS cache and TLS sessions are shared between them.
//
// Ownership: a Client is held by shared_ptr; Client::shared() keeps the process-wide one alive
// until exit. Each request owns its curl handles for exactly its own duration: when fetch() or
// stream() returns, nothing of the request is left behind (no handle, no thread).
//
// Redirects: the client follows them itself, one transfer per hop, never libcurl (which follows
// any 3xx carrying a Location). With Redirects::Follow, every Location a 3xx answer names is
// vetted by Request::allow_redirect before anything, a connection included, goes to it; a
// refused one ends the request. 301, 302, 303, 307 and 308 are followed (up to max_redirects,
// http/https only) the way a browser's fetch follows them: 303, and 301/302 after a POST, go on
// as a GET without the body. Other 3xx codes are answers like any other. The Authorization and
// Cookie headers are never sent to a scheme, host or port other than the one first requested.
//
// Repeats: the library re-sends a request by itself when a pooled connection turns out closed
// before any answer. Only safe methods (GET, HEAD, OPTIONS, TRACE) may be sent twice, so every
// other request goes over a new connection and fails with the connection error instead.
//
// Failures are values (Error): Cancelled, TimedOut or Failed, with curl's own text, and whether
// the response head had arrived (so callers can tell "request" failures from "body" failures).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "lib/result.h"

namespace brevora::http {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// First value of a header, by name without regard to letter case.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

enum class Redirects { Follow, None };

struct Request {
  std::string method = "GET";  // sent as given; "HEAD" asks for no body
  std::string url{};
  Headers headers{};   // sent in this order, in addition to the Host line and curl's Accept
  std::string body{};  // bytes; sent when not empty (or whenever the method is POST/PUT/PATCH)
  // Whole request, connection to the last body byte; zero = no overall limit.
  std::chrono::milliseconds timeout{0};
  // Connection phase only; zero = curl's default.
  std::chrono::milliseconds connect_timeout{0};
  Redirects redirects = Redirects::Follow;
  long max_redirects = 10;
  // Ask for gzip/deflate/br and decode transparently (as a browser's fetch does).
  bool decompress = false;
  // Called on the requesting thread with the absolute URL of each redirect target, before it
  // is contacted; false ends the request with Kind::Failed. Empty: any http(s) target.
  std::function<bool(std::string_view url)> allow_redirect{};
  // Most body bytes the receiver is handed (after decoding); one more ends the transfer at once
  // with kBodyTooLarge. Zero: no limit.
  std::uint64_t max_body = 0;
};

// The failure text of a redirect that allow_redirect refused (followed by the target).
inline constexpr std::string_view kRedirectRefused = "redirected to a destination not allowed: ";
// The failure text of a body past Request::max_body (followed by the limit, e.g. "64 MiB").
inline constexpr std::string_view kBodyTooLarge = "the response body is larger than ";

// GET, HEAD, OPTIONS and TRACE: requests that may be sent again without harm.
bool is_safe_method(std::string_view method);

// "scheme://host:port" of an absolute URL as this client reads it (host in lower case, the
// scheme's default port when none is written); nullopt when it is not one. Two URLs with equal
// origins reach the same server.
std::optional<std::string> origin_of(std::string_view url);

// The final response's status line and headers (after redirects).
struct Head {
  long status = 0;
  std::string status_text;  // reason phrase; empty over HTTP/2
  Headers headers;          // in the order received
  std::string url;          // the final URL
  std::optional<std::uint64_t> content_length;
};

struct Response {
  Head head;
  std::string body;  // raw bytes
};

struct Error {
  enum class Kind { Cancelled, TimedOut, Failed };
  Kind kind = Kind::Failed;
  bool head_received = false;  // the failure happened while reading the body
  std::string message;         // display text of the cause
};

template <class T>
using Outcome = tl::expected<T, Error>;

// Makes room in `out` for `more` bytes of body (capped, so a lying Content-Length cannot
// reserve unbounded memory); a large buffer is backed by huge pages where the system allows,
// which saves one page fault per 4 KiB while it fills.
void reserve_body(std::string& out, std::optional<std::uint64_t> more);

// Cancels the requests it is passed to. Copies share one state. cancel() may be called from any
// thread, before or during the request; the request then ends at once with Kind::Cancelled and
// its connection is closed.
class CancelToken {
 public:
  CancelToken();
  void cancel() const;
  bool cancelled() const;

  struct State;  // internal

 private:
  friend class Client;
  std::shared_ptr<State> state_;
};

// Streaming callbacks; each is optional. They run on the calling thread, inside stream().
struct Sink {
  // Called once with the final head, before any body byte. Return false to end the request
  // without reading the body; stream() then answers the head (not an error).
  std::function<bool(const Head&)> on_head{};
  // Each body chunk. Return false to abort: stream() fails with Kind::Failed, "aborted by
  // the receiver".
  std::function<bool(std::string_view chunk)> on_data{};
  // Body bytes received so far, and the announced total when known.
  std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> on_progress{};
  // Now and then while the transfer runs, bytes or not (at least about once a second), so a
  // receiver can report what it holds while the peer is silent.
  std::function<void()> on_tick{};
};

class Client {
 public:
  // The process-wide client, created on the first call; racing first calls keep one.
  static Result<std::shared_ptr<Client>> shared();
  // A client with a pool of its own (tests and benchmarks).
  static Result<std::shared_ptr<Client>> create();

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request and reads the whole body into memory (reserved from Content-Length).
  Outcome<Response> fetch(const Request& request, const CancelToken& cancel = CancelToken());

  // Sends the request and hands the body to the sink as it arrives.
  Outcome<Head> stream(const Request& request, const Sink& sink,
                       const CancelToken& cancel = CancelToken());

  struct Pool;  // internal

 private:
  explicit Client(std::unique_ptr<Pool> pool);
  std::unique_ptr<Pool> pool_;
};

}  // namespace brevora::http
