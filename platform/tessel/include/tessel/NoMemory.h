// A library's boundary when memory runs out: the calls a library exports run their work
// through these, so that std::bad_alloc never leaves the library; the call answers its
// failure value (or does nothing) instead.
//
// Thread: any; each call uses only its arguments. Failure: only std::bad_alloc is caught;
// anything else the work throws passes on.
#pragma once

#include <new>
#include <utility>

namespace NSNoMemory {

// What `work` answers, or `failed` when memory ran out.
template <typename Answer, typename Work>
Answer OrFailed(Answer failed, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    return failed;
  }
}

// Runs `work`; memory running out ends it where it stands.
template <typename Work>
void OrNothing(Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace NSNoMemory
