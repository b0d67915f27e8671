#pragma once
// Errors cross module boundaries as values: a Result holds either the value or one line of text
// meant for the user ("Could not …: cause").

#include <string>
#include <tl/expected.hpp>

namespace brevora {

template <class T>
using Result = tl::expected<T, std::string>;

inline tl::unexpected<std::string> fail(std::string text) {
  return tl::unexpected<std::string>(std::move(text));
}

}  // namespace brevora
