/*
 * Turns a request's method, path and body into a command call or a ready refusal, and a command's
 * result into a response. The checks run from cheap to costly, so a body is parsed only once its
 * size is accepted. Error texts go out as JSON strings through one dump helper.
 */
#include "platform/ipc_transport.h"

#include "brevora/build_config.h"
#include "lib/json_parse.h"

namespace brevora::platform {
namespace {

constexpr const char* kJson = "application/json";

// Compact output. The `replace` handler matters: the library's default one throws on text that is
// not UTF-8.
std::string dump_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

IpcResponse refuse(unsigned status, std::string_view command, std::string_view why) {
  return {status, kJson,
          dump_text(Json("invalid args for command `" + std::string(command) +
                         "`: " + std::string(why)))};
}

}  // namespace

std::variant<IpcCall, IpcResponse> read_ipc_request(std::string_view method, std::string_view path,
                                                    std::string_view body) {
  if (method == "OPTIONS") {
    return IpcResponse{204, "text/plain", {}};
  }
  // Drops one leading slash only: "/test.echo" names the command `test.echo`.
  std::string command(path.starts_with('/') ? path.substr(1) : path);
  // A body of exactly the cap passes; the first byte beyond it refuses.
  if (body.size() > kMaxIpcBodyBytes) {
    return oversize_ipc_body(command);
  }
  if (body.empty()) {
    return IpcCall{std::move(command), Json::object()};
  }
  auto args = parse_json(body, kMaxIpcNesting);
  if (!args) {
    return refuse(400, command, describe(args.error(), kMaxIpcNesting));
  }
  return IpcCall{std::move(command), std::move(*args)};
}

IpcResponse oversize_ipc_body(std::string_view command) {
  // The text follows the constant: 134217728 / 1048576 gives "128 MB".
  return refuse(
      413, command,
      "larger than " + std::to_string(kMaxIpcBodyBytes / (std::size_t{1024} * 1024)) + " MB");
}

IpcResponse encode_ipc_answer(const CommandResult& result) noexcept {
  try {
    if (!result) {
      return {400, kJson, dump_text(Json(result.error()))};
    }
    // Raw bytes skip the JSON dump, which would alter whatever is not UTF-8.
    if (const auto* bytes = std::get_if<Bytes>(&*result)) {
      return {200, "application/octet-stream", bytes->data};
    }
    return {200, kJson, dump_text(std::get<Json>(*result))};
  } catch (...) {
    // Out of memory or the like: still one answer, with a body that cannot fail.
    return {500, kJson, "\"internal error: the answer could not be written\""};
  }
}

std::vector<std::pair<std::string, std::string>> ipc_headers(const IpcResponse& response) {
  return {{"Access-Control-Allow-Origin", config::kAppOrigin},
          {"Access-Control-Allow-Methods", "POST, OPTIONS"},
          {"Access-Control-Allow-Headers", "Content-Type"},
          {"Cache-Control", "no-store"},
          {"Content-Type", response.content_type}};
}

}  // namespace brevora::platform
