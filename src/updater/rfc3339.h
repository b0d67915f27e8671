#pragma once
// RFC 3339 date-times ("2026-01-31T09:30:00Z", "2026-01-31T09:30:00.5+02:00").

#include <string_view>

#include "lib/result.h"

namespace brevora::updater {

// Succeeds when `text` is a valid RFC 3339 date-time; otherwise fails with the reason.
Result<void> check_rfc3339(std::string_view text);

}  // namespace brevora::updater
