#pragma once
// Posting work to the GLib main loop, which runs on the process's main thread.

#include <functional>

namespace brevora {

// Callable from any thread. The closure runs once on the main loop and is then destroyed there.
void post_to_main(std::function<void()> fn);

// Runs the body, logging and swallowing any exception; for C callbacks and posted closures.
void guarded(const char* where, const std::function<void()>& body) noexcept;

}  // namespace brevora
