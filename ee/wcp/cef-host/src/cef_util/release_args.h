// Callbacks own every counted argument the framework passes them; those a callback does not
// keep are let go through this, in one line.
#pragma once

#include <cstddef>

#include "cef_util/cef_ref.h"

namespace vt::cef_host {

// Releases each reference; NULL arguments are skipped.
template <class... T>
void release_args(T*... objects) noexcept {
  (CefRef<T>::adopt(objects).reset(), ...);
}

// Releases every reference of an array the callback received.
template <class T>
void release_array(std::size_t count, T* const* objects) noexcept {
  if (objects == nullptr)
    return;
  for (std::size_t i = 0; i < count; ++i)
    CefRef<T>::adopt(objects[i]).reset();
}

}  // namespace vt::cef_host
