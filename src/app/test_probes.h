#pragma once
// Commands that exist only in test builds, to prove the command interface end to end.

#include "lib/command_router.h"

namespace brevora {

void register_test_probes(CommandRouter& router);

}  // namespace brevora
