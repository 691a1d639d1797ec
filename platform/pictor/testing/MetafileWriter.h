// Writers of small WMF and EMF files for tests: records are given as their numbers and
// parameters, the writers add the headers. Colours are COLORREFs (0x00BBGGRR).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace kel_test {

inline void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

class WmfWriter {
 public:
  // Parameters are 16-bit words in the order the file holds them; `raw` follows them.
  WmfWriter& Record(uint16_t function, std::initializer_list<int> words, std::string raw = "") {
    std::string body;
    for (int w : words) PutLe(body, uint16_t(w), 2);
    body += raw;
    if (body.size() % 2) body += '\0';
    const uint32_t size = uint32_t(3 + body.size() / 2);
    maxRecord_ = std::max(maxRecord_, size);
    PutLe(records_, size, 4);
    PutLe(records_, function, 2);
    records_ += body;
    return *this;
  }
  // Two words of a colour, low word first.
  static int Low(uint32_t colour) { return int(colour & 0xFFFF); }
  static int High(uint32_t colour) { return int(colour >> 16); }
  WmfWriter& Brush(uint32_t colour, int style = 0) { return Record(0x02FC, {style, Low(colour), High(colour), 0}); }
  WmfWriter& Pen(uint32_t colour, int width, int style = 0) {
    return Record(0x02FA, {style, width, 0, Low(colour), High(colour)});
  }
  WmfWriter& Select(int index) { return Record(0x012D, {index}); }
  WmfWriter& Delete(int index) { return Record(0x01F0, {index}); }
  WmfWriter& Rectangle(int l, int t, int r, int b) { return Record(0x041B, {b, r, t, l}); }
  WmfWriter& Ellipse(int l, int t, int r, int b) { return Record(0x0418, {b, r, t, l}); }
  WmfWriter& Points(uint16_t function, std::initializer_list<int> xy) {
    std::vector<int> words{int(xy.size() / 2)};
    words.insert(words.end(), xy.begin(), xy.end());
    std::string raw;
    for (int w : words) PutLe(raw, uint16_t(w), 2);
    return Record(function, {}, raw);
  }

  // The file: a placeable header with the box (when `placeable`), the header, the records
  // and the end record; `objects` is the object table's size.
  std::string File(int left, int top, int right, int bottom, int objects, bool placeable = true) {
    std::string end;
    PutLe(end, 3, 4);
    PutLe(end, 0, 2);
    const std::string body = records_ + end;
    std::string out;
    if (placeable) {
      std::string head;
      PutLe(head, 0x9AC6CDD7u, 4);
      PutLe(head, 0, 2);
      for (int v : {left, top, right, bottom}) PutLe(head, uint16_t(v), 2);
      PutLe(head, 1440, 2);
      PutLe(head, 0, 4);
      uint16_t sum = 0;
      for (size_t i = 0; i < head.size(); i += 2) sum ^= uint16_t(uint8_t(head[i]) | uint8_t(head[i + 1]) << 8);
      PutLe(head, sum, 2);
      out += head;
    }
    PutLe(out, 1, 2);
    PutLe(out, 9, 2);
    PutLe(out, 0x300, 2);
    PutLe(out, (18 + body.size()) / 2, 4);
    PutLe(out, uint16_t(objects), 2);
    PutLe(out, maxRecord_, 4);
    PutLe(out, 0, 2);
    return out + body;
  }

 private:
  std::string records_;
  uint32_t maxRecord_ = 3;
};

class EmfWriter {
 public:
  // Parameters are 32-bit values after the record's type and size; `raw` follows them.
  EmfWriter& Record(uint32_t type, std::initializer_list<int64_t> values, std::string raw = "") {
    std::string body;
    for (int64_t v : values) PutLe(body, uint64_t(v), 4);
    body += raw;
    while (body.size() % 4) body += '\0';
    PutLe(records_, type, 4);
    PutLe(records_, 8 + body.size(), 4);
    records_ += body;
    ++count_;
    return *this;
  }
  static int64_t Float(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  EmfWriter& Brush(int index, uint32_t colour, int style = 0) { return Record(39, {index, style, colour, 0}); }
  EmfWriter& Pen(int index, uint32_t colour, int width, int style = 0) {
    return Record(38, {index, style, width, 0, colour});
  }
  EmfWriter& Select(int64_t index) { return Record(37, {index}); }
  EmfWriter& Rectangle(int l, int t, int r, int b) { return Record(43, {l, t, r, b}); }
  EmfWriter& Ellipse(int l, int t, int r, int b) { return Record(42, {l, t, r, b}); }
  // A 16-bit polygon (86) or polyline (87) record.
  EmfWriter& Poly16(uint32_t type, std::initializer_list<int> xy) {
    std::string raw;
    for (int v : xy) PutLe(raw, uint16_t(v), 2);
    return Record(type, {0, 0, 0, 0, int64_t(xy.size() / 2)}, raw);
  }

  // A poly-draw record of 16-bit points (92), each with its kind (6 move, 2 line, 4 curve;
  // | 1 closes the figure).
  EmfWriter& PolyDraw16(std::initializer_list<int> xy, std::initializer_list<int> kinds) {
    std::string raw;
    for (int v : xy) PutLe(raw, uint16_t(v), 2);
    for (int k : kinds) raw += char(k);
    return Record(92, {0, 0, 0, 0, int64_t(xy.size() / 2)}, raw);
  }
  // A region's data: the header and its rectangles (left, top, right, bottom each).
  static std::string Region(std::initializer_list<std::array<int, 4>> rects) {
    std::string out;
    for (int64_t v : {int64_t(32), int64_t(1), int64_t(rects.size()), int64_t(16 * rects.size()), int64_t(0),
                      int64_t(0), int64_t(0), int64_t(0)})
      PutLe(out, uint64_t(v), 4);
    for (const auto& r : rects)
      for (int v : r) PutLe(out, uint32_t(v), 4);
    return out;
  }
  // A palette of colours (COLORREFs) made as object `index`.
  EmfWriter& Palette(int index, std::initializer_list<uint32_t> colours) {
    std::string raw;
    PutLe(raw, 0x300, 2);
    PutLe(raw, colours.size(), 2);
    for (uint32_t c : colours) PutLe(raw, c, 4);
    return Record(49, {index}, raw);
  }

  // The file: a header whose bounds and frame are the device box (width x height pixels of a
  // reference device of 100 pixels a millimetre, so that the frame's hundredths of a
  // millimetre are its pixels), the records and the end record.
  std::string File(int width, int height) {
    EmfWriter end;
    end.Record(14, {0, 0, 20});
    const std::string body = records_ + end.records_;
    std::string header;
    PutLe(header, 1, 4);
    PutLe(header, 108, 4);
    for (int64_t v : {int64_t(0), int64_t(0), int64_t(width - 1), int64_t(height - 1)}) PutLe(header, uint64_t(v), 4);
    for (int64_t v : {int64_t(0), int64_t(0), int64_t(width), int64_t(height)}) PutLe(header, uint64_t(v), 4);
    PutLe(header, 0x464D4520, 4);
    PutLe(header, 0x10000, 4);
    PutLe(header, 108 + body.size(), 4);
    PutLe(header, count_ + 2, 4);
    PutLe(header, 64, 2);  // handles: room for the objects the tests make
    PutLe(header, 0, 2);
    PutLe(header, 0, 4);  // description
    PutLe(header, 0, 4);
    PutLe(header, 0, 4);  // palette entries
    // The reference device: 25400 x 25400 pixels over 254 x 254 mm.
    for (int v : {25400, 25400, 254, 254}) PutLe(header, uint32_t(v), 4);
    PutLe(header, 0, 4);  // pixel format
    PutLe(header, 0, 4);
    PutLe(header, 0, 4);
    PutLe(header, 254000, 4);  // micrometres
    PutLe(header, 254000, 4);
    return header + body;
  }

 private:
  std::string records_;
  uint32_t count_ = 0;
};

}  // namespace kel_test
