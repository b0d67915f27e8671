#pragma once
// Lines on standard error for the start-up benchmarks (bench/): "first paint" once the main
// page's first screen is drawn (see first_screen.h), "task list painted" once its first task row
// is. Only in a build with test hooks, and only when BREVORA_BENCH_FIRST_PAINT is set; otherwise
// nothing runs.
//
// Main thread only.

#include <webkit2/webkit2.h>

namespace brevora::platform {

// Call once, when the main window's first page is committed (its document exists).
void start_paint_probes(WebKitWebView* view);

}  // namespace brevora::platform
