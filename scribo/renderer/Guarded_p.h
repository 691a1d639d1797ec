// Not part of the interface: the answer of an exported renderer call that failed inside
// (memory ran out, a container refused a size). No exception leaves the library: the call
// answers its failure value and the renderer enters its error state for good, since the
// document may hold part of what the call was making.
#pragma once

namespace ScriboRenderer {

inline void EnterErrorState(bool& valid) noexcept {
  valid = false;
}

template <typename Result>
Result EnterErrorState(bool& valid, Result failure) noexcept {
  valid = false;
  return failure;
}

}  // namespace ScriboRenderer
