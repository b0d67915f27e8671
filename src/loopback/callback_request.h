#pragma once
// The loopback listener's rules with no socket in them: reading the request line, deciding what
// a request is, and the exact bytes of every answer. Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora::loopback {

inline constexpr std::size_t kReadBufferSize = 8192;
inline constexpr std::string_view kCallbackPath = "/oauth/callback";

// "http://127.0.0.1:<port>/oauth/callback"
std::string redirect_uri(std::uint16_t port);
// "http://127.0.0.1:<port>" followed by the request target, query included.
std::string redirect_url(std::uint16_t port, std::string_view target);

enum class RequestKind { Callback, OtherPath, Malformed };

struct Request {
  RequestKind kind;
  std::string_view target;  // the second token; empty when malformed
};

// Splits the request line on white space; well-formed when the method equals "GET" ignoring
// ASCII case and the target begins with "/". A callback is any target starting with the
// callback path (so "/oauth/callbacks" matches too).
Request classify_request_line(std::string_view line);

bool is_valid_utf8(std::string_view bytes);

// The first value of `name` in the target's query, decoded the way a browser's URLSearchParams
// decodes it ('+' as a space, %XX escapes); nullopt when the query has no such parameter.
std::optional<std::string> query_param(std::string_view target, std::string_view name);

// The body of the answer to a callback whose state is not the pending sign-in's.
inline constexpr std::string_view kForeignCallbackText =
    "This sign-in response does not belong to the sign-in in progress, so it was ignored.";

// Collects the bytes of a connection until the request line is complete.
class RequestLineReader {
 public:
  enum class State { NeedMore, Complete, TooLong };

  // Feeds bytes as they arrive; bytes after the line feed are ignored.
  State feed(std::string_view bytes);
  // The peer closed its side: whatever arrived is the line.
  State finish();
  State state() const { return state_; }
  // The request line, line feed included (when it arrived).
  std::string_view line() const { return line_; }

 private:
  std::string line_;
  State state_ = State::NeedMore;
};

// The complete HTML page the browser shows after the redirect; it runs no script.
std::string_view success_page();

// The exact bytes of one answer: status line, the four headers, a blank line, the body.
std::string build_response(int code, std::string_view reason, std::string_view body);

// The three answers the listener gives.
std::string signed_in_response();    // 200 "OK" with the success page
std::string not_found_response();    // 404 "Not Found", "Not found."
std::string bad_request_response();  // 400 "Bad Request", "Bad request."

}  // namespace brevora::loopback
