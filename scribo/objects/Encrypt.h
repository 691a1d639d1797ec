// The security handler as the serialiser sees it: it keys each object and encrypts the
// strings and stream bodies of that object.
//
// The serialiser never owns a handler; the document does. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Scribo {

class CEncrypt {
 public:
  virtual ~CEncrypt() = default;
  // Makes (object number, generation) the object that the next values belong to.
  virtual void SetRef(uint32_t objectId, uint16_t genNo) = 0;
  // Prepares the cipher for one new value of the current object.
  virtual void InitKey() = 0;
  // Encrypts `length` bytes of `input` into `output`, which holds at least length + 32 bytes;
  // answers the number of bytes written to `output`.
  virtual size_t CryptBuf(const uint8_t* input, uint8_t* output, size_t length) = 0;
};

}  // namespace Scribo
