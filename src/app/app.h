#pragma once
// The shell's entry: the start-up sequence, then the event loop until the user quits.

namespace brevora {

// Never returns: the process ends from inside, with the event loop's exit status.
[[noreturn]] void run(int argc, char** argv);

}  // namespace brevora
