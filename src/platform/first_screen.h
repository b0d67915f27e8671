#pragma once
// A function body for webkit_web_view_call_async_javascript_function: its promise settles once
// the page's first screen has been drawn, that is two frames after the interface's root first
// holds an element. It may run as soon as the page's document exists: the observer watches the
// document itself, which is there before any of its elements. A page whose root never fills keeps
// only an observer.

namespace brevora::platform {

inline constexpr char kFirstScreenDrawn[] =
    "return new Promise((r) => {"
    "  const drawn = () => requestAnimationFrame(() => requestAnimationFrame(() => r(1)));"
    "  const filled = () => document.getElementById('root')?.firstElementChild;"
    "  if (filled()) return drawn();"
    "  const watch = new MutationObserver(() => {"
    "    if (!filled()) return;"
    "    watch.disconnect();"
    "    drawn();"
    "  });"
    "  watch.observe(document, { childList: true, subtree: true });"
    "});";

}  // namespace brevora::platform
