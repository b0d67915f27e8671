#pragma once
// Ownership of GObjects and GLib allocations at the call site: adopt() takes a reference the
// caller already owns (transfer full); retain() takes a new one (transfer none, ref-sink).

#include <glib-object.h>

#include <memory>

namespace brevora::platform {

template <class T>
struct GUnref {
  void operator()(T* p) const noexcept { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

template <class T>
GPtr<T> adopt(T* p) {
  return GPtr<T>{p};
}
template <class T>
GPtr<T> retain(T* p) {
  return GPtr<T>{static_cast<T*>(g_object_ref_sink(p))};
}

struct GFreeDeleter {
  void operator()(void* p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace brevora::platform
