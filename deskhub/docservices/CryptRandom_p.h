// Not part of the interface: the one place the encryptor and the key file draw random
// bytes, so that tests can replace the source (for example with one that fails).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace NSDocCrypt {

// Fills the buffer from the operating system's non-blocking random generator. False when
// the generator is unavailable; the buffer is then undefined.
bool RandomBytes(uint8_t* pData, size_t nSize);
// The same as a byte string; empty (and false) on failure.
bool RandomString(size_t nSize, std::string& sOut);

typedef bool (*RandomSource)(uint8_t* pData, size_t nSize);
// Replaces the source (null restores the operating system's); answers the previous one.
// For tests only; not thread-safe.
RandomSource SetRandomSource(RandomSource pSource);

}  // namespace NSDocCrypt
