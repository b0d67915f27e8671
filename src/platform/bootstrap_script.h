#pragma once
// The script the shell injects at document start into each page: it defines
// window.__BREVORA_IPC__ with the window's label, this build's settings and event delivery.
// Pure; callable from any thread.

#include <string>
#include <string_view>

namespace brevora::platform {

std::string bootstrap_script(std::string_view label);

}  // namespace brevora::platform
