#pragma once
// Shell diagnostics: one line on standard error with the prefix "[brevora-tasks] ".
// Never pass a token or any other secret.

#include <string_view>

namespace brevora {

void log_line(std::string_view text);

}  // namespace brevora
