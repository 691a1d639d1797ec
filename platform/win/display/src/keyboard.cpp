/*
 * Keeps one process-wide keyboard layout in an atomic, so the getter and setter need no lock.
 */
#include <win/keyboard.h>

#include <atomic>

namespace {

constexpr uint32_t kUnitedStates = 0x04090409;
std::atomic<uint32_t> g_layout{kUnitedStates};

}  // namespace

HKL GetKeyboardLayout(DWORD) {
  return reinterpret_cast<HKL>(static_cast<uintptr_t>(g_layout.load()));
}

void KelSetKeyboardLayout(uint32_t layout) { g_layout.store(layout); }
