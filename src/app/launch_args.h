#pragma once
// Reading the process arguments.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// True when an argument (the program path included) is exactly "--minimized".
inline bool wants_minimized(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--minimized"; });
}

}  // namespace brevora
