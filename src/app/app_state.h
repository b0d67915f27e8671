#pragma once
// AppState: the one record of shared shell state, created once in run() and handed, piece by
// piece, to the facilities that need it. Dropping it closes a stored sign-in listener.

#include "hotkey/quick_add_hotkey.h"
#include "loopback/loopback_commands.h"

namespace brevora {

struct AppState {
  loopback::SignInSlot sign_in;
  hotkey::HotkeyStatus hotkey;
};

}  // namespace brevora
