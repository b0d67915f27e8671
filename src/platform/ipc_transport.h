#pragma once
// The `ipc:` transport's rules, apart from WebKit: which request is a command call, how its body
// becomes the arguments, and how an answer becomes a response. Pure; callable from any thread.
//
// A call is a POST to ipc://localhost/<command> with a JSON object of arguments (an empty body
// means no arguments). The answer is 200 with JSON or raw bytes, or 400 with the error text as a
// JSON string. Every response carries the headers of ipc_headers(), the CORS one naming the
// app's origin, without which the page's fetch fails.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lib/command_router.h"
#include "lib/json_parse.h"

namespace brevora::platform {

// A 50 MB attachment sent as Base64 inside the arguments still fits.
inline constexpr std::size_t kMaxIpcBodyBytes = std::size_t{128} * 1024 * 1024;
// Deeper arguments are refused before they are parsed: the interface never sends more than a
// handful of levels, and copying a deep value recurses once per level.
inline constexpr int kMaxIpcNesting = kMaxJsonNesting;

struct IpcResponse {
  unsigned status = 200;
  std::string content_type;
  std::string body;
};

struct IpcCall {
  std::string command;
  Json args;
};

// OPTIONS answers 204 at once (the preflight); anything else names a command by its path and
// carries its arguments. A body that is not JSON or nested deeper than kMaxIpcNesting answers
// 400, one over kMaxIpcBodyBytes answers 413; the command never runs then.
std::variant<IpcCall, IpcResponse> read_ipc_request(std::string_view method, std::string_view path,
                                                    std::string_view body);

// The response for a command's result. Never throws: text that is not UTF-8 goes out with
// replacement characters.
IpcResponse encode_ipc_answer(const CommandResult& result) noexcept;

// The refusal sent when the body is over kMaxIpcBodyBytes (the reader stops there).
IpcResponse oversize_ipc_body(std::string_view command);

// The headers every response carries, Content-Type included.
std::vector<std::pair<std::string, std::string>> ipc_headers(const IpcResponse& response);

}  // namespace brevora::platform
