/*
 * Measures how deeply a JSON text nests by streaming it through a handler that keeps only a depth
 * counter, and words the reasons for refusing a text.
 */
#include "lib/json_parse.h"

#include <string>

namespace brevora {
namespace {

class NestingCheck : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit NestingCheck(int max_depth) : max_depth_(max_depth) {}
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
  // Stops the walk with too_deep still false, so a syntax error counts as within the limit here.
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& /*ex*/) override {
    return false;
  }

 private:
  // With a limit of 64, the 64th nested bracket passes; the 65th sets too_deep, and returning
  // false stops the parser, so no later bracket can clear the flag.
  bool enter() {
    too_deep = ++depth_ > max_depth_;
    return !too_deep;
  }
  bool leave() {
    --depth_;
    return true;
  }
  int max_depth_;
  int depth_ = 0;
};

}  // namespace

bool json_nesting_within(std::string_view text, int max_depth) {
  NestingCheck check(max_depth);
  // The result is ignored because it is false for a syntax error as well as for excess depth.
  nlohmann::json::sax_parse(text, &check);
  return !check.too_deep;
}

std::string describe(JsonRefusal refusal, int max_depth) {
  if (refusal == JsonRefusal::TooDeep) {
    return "nested deeper than " + std::to_string(max_depth) + " levels";
  }
  return "not JSON";
}

}  // namespace brevora
