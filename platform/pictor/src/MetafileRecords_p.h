// Bounded little-endian reads inside one metafile record, and the players of the two
// metafile kinds over a Painter.
//
// Thread: the caller's. Failure: a read outside the record answers 0 and marks the reader
// failed; the players stop at the first damaged record and answer what they drew.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "MetafilePainter_p.h"

namespace NSPictorMeta {

class RecordBytes {
 public:
  RecordBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(uint64_t at, uint64_t count) const { return at <= size_ && count <= size_ - at; }
  uint8_t U8(uint64_t at) { return Has(at, 1) ? data_[at] : Fail(); }
  uint16_t U16(uint64_t at) { return Has(at, 2) ? uint16_t(data_[at] | data_[at + 1] << 8) : Fail(); }
  int16_t S16(uint64_t at) { return int16_t(U16(at)); }
  uint32_t U32(uint64_t at) { return Has(at, 4) ? uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16 : Fail(); }
  int32_t S32(uint64_t at) { return int32_t(U32(at)); }
  float F32(uint64_t at);
  const uint8_t* At(uint64_t at) const { return data_ + at; }
  size_t Size() const { return size_; }
  bool Failed() const { return failed_; }

 private:
  uint8_t Fail() {
    failed_ = true;
    return 0;
  }
  const uint8_t* data_;
  size_t size_;
  bool failed_ = false;
};

// A player's handler of one record kind; the players keep a table of them.
template <typename Player, typename Kind>
struct RecordHandler {
  Kind kind;
  void (Player::*handle)(Kind kind, RecordBytes& r);
};

// Hands the record to the handler the table holds for its kind (a kind without one is
// skipped); false for the end record, which ends the playback.
template <typename Player, typename Kind, size_t N>
bool PlayRecord(Player& player, const RecordHandler<Player, Kind> (&handlers)[N], Kind endKind,
                Kind kind, RecordBytes& r) {
  if (kind == endKind) return false;
  const auto* end = std::end(handlers);
  const auto* found = std::find_if(std::begin(handlers), end,
                                   [&](const RecordHandler<Player, Kind>& e) { return e.kind == kind; });
  if (found != end) (player.*found->handle)(kind, r);
  return true;
}

// WMF: the frame (the placeable header's box, else the window the records set) and the
// playback. False when the header is not a WMF header.
bool ReadWmfFrame(const uint8_t* data, size_t size, Rect& frame);
void PlayWmf(const uint8_t* data, size_t size, const Rect& frame, Painter& painter);

// EMF: the frame (the header's bounds in device pixels) and the playback.
bool ReadEmfFrame(const uint8_t* data, size_t size, Rect& frame);
void PlayEmf(const uint8_t* data, size_t size, const Rect& frame, Painter& painter);

}  // namespace NSPictorMeta
