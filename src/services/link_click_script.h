#pragma once
// Injected at document start into every page: a link click that belongs in the user's browser
// is not followed in the web view; its URL goes to the external opener (whose allowlist then
// decides). Such a click is made with the left button, without Meta (Command) or Alt (Option),
// not already default-prevented, on a link whose target is "_blank" or with Control or Shift
// held, and whose scheme is http, https, mailto or tel.
//
// The listener sits on window in the bubbling phase, so the page's own handlers run first and
// can prevent the default.

namespace brevora::services {

inline constexpr const char* kLinkClickScript = R"JS((function () {
  if (window.__BREVORA_LINKS__) return;
  Object.defineProperty(window, '__BREVORA_LINKS__', { value: true });
  var schemes = { 'http:': 1, 'https:': 1, 'mailto:': 1, 'tel:': 1 };
  window.addEventListener('click', function (event) {
    if (event.button !== 0 || event.metaKey || event.altKey || event.defaultPrevented) return;
    var node = event.target;
    while (node && !(node.nodeType === 1 && node.closest)) node = node.parentNode;
    var link = node ? node.closest('a[href], area[href]') : null;
    if (!link) return;
    var target = (link.getAttribute('target') || '').toLowerCase();
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(link.href, document.baseURI); } catch (e) { return; }
    if (!schemes[url.protocol]) return;
    event.preventDefault();
    fetch('ipc://localhost/opener.open_url', {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain' },
      body: JSON.stringify({ url: url.href })
    }).catch(function () {});
  });
})();)JS";

}  // namespace brevora::services
