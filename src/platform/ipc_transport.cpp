#include "platform/ipc_transport.h"

#include "brevora/build_config.h"

namespace brevora::platform {
namespace {

constexpr const char* kJson = "application/json";

std::string dump_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

IpcResponse refuse(unsigned status, std::string_view command, std::string_view why) {
  return {status, kJson,
          dump_text(Json("invalid args for command `" + std::string(command) +
                         "`: " + std::string(why)))};
}

// Walks the text once without building anything, and stops at the first level past the limit
// or at the first syntax error (the real parse reports that one).
class NestingCheck : public nlohmann::json_sax<Json> {
 public:
  bool too_deep = false;

  bool null() override { return true; }
  bool boolean(bool /*val*/) override { return true; }
  bool number_integer(number_integer_t /*val*/) override { return true; }
  bool number_unsigned(number_unsigned_t /*val*/) override { return true; }
  bool number_float(number_float_t /*val*/, const string_t& /*s*/) override { return true; }
  bool string(string_t& /*val*/) override { return true; }
  bool binary(binary_t& /*val*/) override { return true; }
  bool start_object(std::size_t /*elements*/) override { return enter(); }
  bool key(string_t& /*val*/) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t /*elements*/) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& /*ex*/) override {
    return false;
  }

 private:
  bool enter() {
    too_deep = ++depth_ > kMaxIpcNesting;
    return !too_deep;
  }
  bool leave() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

}  // namespace

std::variant<IpcCall, IpcResponse> read_ipc_request(std::string_view method, std::string_view path,
                                                    std::string_view body) {
  if (method == "OPTIONS") {
    return IpcResponse{204, "text/plain", {}};
  }
  std::string command(path.starts_with('/') ? path.substr(1) : path);
  if (body.size() > kMaxIpcBodyBytes) {
    return oversize_ipc_body(command);
  }
  if (body.empty()) {
    return IpcCall{std::move(command), Json::object()};
  }
  NestingCheck check;
  Json::sax_parse(body, &check);
  if (check.too_deep) {
    return refuse(400, command, "nested deeper than " + std::to_string(kMaxIpcNesting) + " levels");
  }
  Json args = Json::parse(body, nullptr, false);
  if (args.is_discarded()) {
    return refuse(400, command, "not JSON");
  }
  return IpcCall{std::move(command), std::move(args)};
}

IpcResponse oversize_ipc_body(std::string_view command) {
  return refuse(
      413, command,
      "larger than " + std::to_string(kMaxIpcBodyBytes / (std::size_t{1024} * 1024)) + " MB");
}

IpcResponse encode_ipc_answer(const CommandResult& result) noexcept {
  try {
    if (!result) {
      return {400, kJson, dump_text(Json(result.error()))};
    }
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
