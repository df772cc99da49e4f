#pragma once
// Owners for GLib/GObject handles. A new widget's reference is floating: sink it, so the pointer owns a real one.
#include <glib-object.h>
#include <memory>

namespace fenk {

template <typename T> struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

}
