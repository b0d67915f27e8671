#pragma once
// The one place that says how GLib and GObject handles are owned. Every holder is a
// std::unique_ptr: adopt() takes a reference the caller already owns (transfer full); retain()
// takes a new one (transfer none, ref-sink). Other GLib-style types are held with
// GOwned<T, free_function>.

#include <glib-object.h>

#include <memory>

namespace brevora {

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

// A handle released by a C function of the library that made it (g_variant_unref, ...).
template <auto Free>
struct GFreeWith {
  template <class T>
  void operator()(T* p) const noexcept {
    Free(p);
  }
};
template <class T, auto Free>
using GOwned = std::unique_ptr<T, GFreeWith<Free>>;

using GCharPtr = GOwned<char, g_free>;
using GStrvPtr = GOwned<gchar*, g_strfreev>;
using GErrorPtr = GOwned<GError, g_error_free>;
using GVariantPtr = GOwned<GVariant, g_variant_unref>;
using GHashTablePtr = GOwned<GHashTable, g_hash_table_unref>;

}  // namespace brevora
