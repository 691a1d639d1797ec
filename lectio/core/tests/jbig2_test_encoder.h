// A small JBIG2 writer for the decoder's tests and benchmark: the arithmetic coder, generic
// and refinement regions, symbol dictionaries and text regions (arithmetic or Huffman),
// pattern dictionaries and halftone regions, put together as embedded segment streams
// that Debian's jbig2dec decodes as the outside judge.
//
// Contexts are formed pixel by pixel here, apart from the decoder's running windows, so
// the two implementations check each other; jbig2dec checks both.
#ifndef LECTIO_CORE_TESTS_JBIG2_TEST_ENCODER_H
#define LECTIO_CORE_TESTS_JBIG2_TEST_ENCODER_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <pictor/MqProbability.h>

#include "core/filter-jbig2_p.h"

namespace jbig2test {

// One byte per pixel, 1 = black.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  // Pixels outside the image read as 0, so context building needs no edge cases. The 64-bit
  // coordinates leave room for reference offsets that would overflow an int.
  int at(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
  }
  // There is no bounds check here, so callers must keep x and y inside the image; draw() tests
  // before it calls.
  void set(int x, int y, int v) { pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v); }
  // Black pixels are added and white ones leave the page as it is, so glyphs may overlap. Parts
  // that fall outside are dropped.
  void draw(const Image& other, int x0, int y0) {
    for (int y = 0; y < other.height; ++y)
      for (int x = 0; x < other.width; ++x)
        if (other.at(x, y) && x0 + x >= 0 && x0 + x < width && y0 + y >= 0 && y0 + y < height)
          set(x0 + x, y0 + y, 1);
  }
  // Rows of (width + 7) / 8 bytes, 1 = black, padding 0: a raw PBM's body.
  std::string packed() const {
    // Each row starts on a new byte: a width of 10 takes 2 bytes, and pixel 9 is bit 0x40 of the
    // second.
    const int line = (width + 7) / 8;
    std::string out(static_cast<size_t>(line) * height, '\0');
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y)) out[static_cast<size_t>(y) * line + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    return out;
  }
  bool operator==(const Image& o) const {
    return width == o.width && height == o.height && pixels == o.pixels;
  }
};

// A glyph-like blob: a few strokes and dots inside w x h.
inline Image glyph(int w, int h, std::mt19937& random) {
  Image g(w, h);
  const int strokes = 2 + static_cast<int>(random() % 3);
  for (int s = 0; s < strokes; ++s) {
    int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
    const int dx = static_cast<int>(random() % 3) - 1, dy = static_cast<int>(random() % 3) - 1;
    for (int i = 0; i < std::max(w, h); ++i) {
      // Strokes are two pixels wide and may walk out of the box, hence the test before set().
      for (int t = 0; t < 2; ++t)
        if (x + t >= 0 && x + t < w && y >= 0 && y < h) g.set(x + t, y, 1);
      x += dx, y += dy;
    }
  }
  g.set(0, h - 1, 1);  // never empty
  return g;
}

// A scanned-page-like image: text lines of glyphs, a rule and a filled box.
inline Image pageImage(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Image page(width, height);
  std::vector<Image> glyphs;
  for (int i = 0; i < 40; ++i) glyphs.push_back(glyph(6 + static_cast<int>(random() % 8), 10 + static_cast<int>(random() % 6), random));
  // Glyphs are 10 to 15 rows high and 6 to 13 columns wide, so the bounds of these two loops keep
  // each one wholly on the page.
  for (int y = 8; y + 20 < height; y += 22) {
    for (int x = 8; x + 16 < width;) {
      const Image& g = glyphs[random() % glyphs.size()];
      // Subtracting the height puts the bottoms of all glyphs of a line at the same row, like a
      // baseline.
      page.draw(g, x, y + 16 - g.height);
      x += g.width + 2 + (random() % 7 == 0 ? 10 : 0);
    }
  }
  for (int x = width / 8; x < width * 7 / 8; ++x) page.set(x, height / 2, 1);
  for (int y = height / 3; y < height / 3 + height / 10; ++y)
    for (int x = width / 2; x < width / 2 + width / 5; ++x) page.set(x, y, 1);
  return page;
}

// The arithmetic encoder; finish() ends the data with the 0xFF 0xAC marker.
class ArithEncoder {
 public:
  // byteOut() looks at the last byte before it adds one, so a placeholder must be there from the
  // start; finish() leaves it out of the result.
  ArithEncoder() { out_.push_back(0); }

  // Codes one decision d in context cx. a_ is the width of the current interval and c_ its low
  // end; the less likely value gets a share of about qe and the likely one the rest. Encoder and
  // decoder must go through the same contexts in the same order, or their states drift apart.
  void encode(ArithContexts& contexts, uint32_t cx, int d) {
    // A context byte holds the row of the probability table in its upper bits and the more likely
    // value in bit 0, so a zeroed context starts at row 0 expecting 0.
    uint8_t& st = contexts[cx];
    const int i = st >> 1, mps = st & 1;
    const uint32_t qe = NSImages::kMqProbabilities[i].qe;
    a_ -= qe;
    if (d == mps) {
      if (!(a_ & 0x8000)) {
        // When the remainder has become smaller than qe, the two parts change places so that the
        // likely value still gets the larger one. The branch for the unlikely value below mirrors
        // this.
        if (a_ < qe) a_ = qe; else c_ += qe;
        st = static_cast<uint8_t>(NSImages::kMqProbabilities[i].nmps << 1 | mps);
        renorm();
      } else {
        // The interval is still at least 0x8000 wide, so nothing is shifted and the context keeps
        // its state; states change only together with a renormalization.
        c_ += qe;
      }
    } else {
      if (a_ < qe) c_ += qe; else a_ = qe;
      const int newMps = NSImages::kMqProbabilities[i].switchMps ? 1 - mps : mps;
      st = static_cast<uint8_t>(NSImages::kMqProbabilities[i].nlps << 1 | newMps);
      renorm();
    }
  }

  // Writes a sign, a prefix that picks a range, and the offset within that range. For 10 the sign
  // is 0, the prefix is 1 0 for the range 4 to 19, and 10 - 4 = 6 follows as 0110. The contexts
  // need 512 entries.
  void encodeInt(ArithContexts& contexts, int64_t v, bool oob = false) {
    uint32_t prev = 1;
    auto bit = [&](int d) {
      encode(contexts, prev, d);
      // The bits written so far select the context of the next one. From 256 on, just the last
      // eight bits are kept, under a fixed top bit, so prev stays below 512.
      prev = prev < 256 ? (prev << 1 | d) : (((prev << 1 | d) & 511) | 256);
    };
    // Out-of-band is coded as a negative zero, which no real value produces since 0 has sign 0.
    const int sign = oob || v < 0;
    const uint64_t m = oob ? 0 : static_cast<uint64_t>(v < 0 ? -v : v);
    bit(sign);
    // The ranges join without gaps, each offset being the previous limit plus one. The last one
    // writes 32 bits, so magnitudes must stay below 4436 + 2^32.
    static const struct { uint64_t limit; int prefix; int bits; uint64_t offset; } kRanges[] = {
        {3, 0, 2, 0}, {19, 1, 4, 4}, {83, 2, 6, 20}, {339, 3, 8, 84}, {4435, 4, 12, 340},
        {~uint64_t{0}, 5, 32, 4436}};
    for (const auto& r : kRanges) {
      if (m > r.limit) continue;
      for (int k = 0; k < r.prefix; ++k) bit(1);
      // The longest prefix has no closing 0, because after five ones no other range is left.
      if (r.prefix < 5) bit(0);
      for (int k = r.bits - 1; k >= 0; --k) bit(static_cast<int>((m - r.offset) >> k & 1));
      return;
    }
  }

  // Writes a symbol number in exactly codeLength bits, high bit first; with length 0 it writes
  // nothing. The leading 1 in prev keeps prefixes of different lengths apart: number 5 in 3 bits
  // uses contexts 1, 3 and 6.
  void encodeIaid(ArithContexts& contexts, int codeLength, uint32_t id) {
    uint32_t prev = 1;
    for (int k = codeLength - 1; k >= 0; --k) {
      const int d = static_cast<int>(id >> k & 1);
      encode(contexts, prev, d);
      prev = prev << 1 | static_cast<uint32_t>(d);
    }
  }

  // Ends the coding, so no encode() may follow. It picks a value inside the final interval that
  // ends in as many one bits as possible, and two byteOut() calls move its significant bits out.
  std::string finish() {
    const uint32_t temp = c_ + a_;
    c_ |= 0xffff;
    // Setting the low bits may have gone past the top of the interval; taking off 0x8000 brings
    // the value back inside.
    if (c_ >= temp) c_ -= 0x8000;
    c_ <<= ct_;
    byteOut();
    c_ <<= ct_;
    byteOut();
    // A final 0xff already serves as the first byte of the marker, so it is not written twice.
    if (out_.back() != 0xff) out_.push_back(0xff);
    out_.push_back(0xac);
    return std::string(out_.begin() + 1, out_.end());
  }

 private:
  // Doubles the interval until bit 15 is set again, which encode() relies on before it subtracts
  // qe. The loop body runs at least once, as callers come here with a_ below 0x8000 or after a
  // less likely value.
  void renorm() {
    do {
      a_ <<= 1;
      c_ <<= 1;
      if (--ct_ == 0) byteOut();
    } while (!(a_ & 0x8000));
  }
  void byteOut() {
    // After 0xff a byte takes just 7 new bits. Its top bit is left free for a carry, which could
    // not be added to the 0xff itself.
    if (out_.back() == 0xff) {
      out_.push_back(static_cast<uint8_t>(c_ >> 20));
      c_ &= 0xfffff;
      ct_ = 7;
    } else if (c_ < 0x8000000) {
      out_.push_back(static_cast<uint8_t>(c_ >> 19));
      c_ &= 0x7ffff;
      ct_ = 8;
    } else {
      // Bit 27 of c_ is a carry into the byte already written. That byte is not 0xff here, so the
      // increment cannot wrap.
      ++out_.back();
      // The carry has just made an 0xff, so the next byte follows the 7-bit rule; the carry bit is
      // cleared first, as it has been used.
      if (out_.back() == 0xff) {
        c_ &= 0x7ffffff;
        out_.push_back(static_cast<uint8_t>(c_ >> 20));
        c_ &= 0xfffff;
        ct_ = 7;
      } else {
        // The carry is still in c_ at this point, and the cast to a byte cuts it off.
        out_.push_back(static_cast<uint8_t>(c_ >> 19));
        c_ &= 0x7ffff;
        ct_ = 8;
      }
    }
  }

  std::vector<uint8_t> out_;
  uint32_t a_ = 0x8000;
  uint32_t c_ = 0;
  // Shifts left until byteOut() takes the next byte: 12 at the start, then 8, or 7 after an 0xff.
  int ct_ = 12;
};

// Generic region context of pixel (x, y) as the decoder numbers it.
inline uint32_t genericContext(const Image& im, int templ, const int8_t* atx, const int8_t* aty,
                               int x, int y) {
  auto p = [&](int dx, int dy) { return static_cast<uint32_t>(im.at(x + dx, y + dy)); };
  struct Pixel { int dx, dy, bit; };
  // Each entry is an offset from the current pixel and its context bit. They point to pixels above
  // or to the left, which the decoder already knows. The bits missing from each list belong to the
  // adaptive pixels in atBits.
  static const std::vector<Pixel> fixed[4] = {
      {{-1, 0, 0}, {-2, 0, 1}, {-3, 0, 2}, {-4, 0, 3}, {2, -1, 5}, {1, -1, 6}, {0, -1, 7},
       {-1, -1, 8}, {-2, -1, 9}, {1, -2, 12}, {0, -2, 13}, {-1, -2, 14}},
      {{-1, 0, 0}, {-2, 0, 1}, {-3, 0, 2}, {2, -1, 4}, {1, -1, 5}, {0, -1, 6}, {-1, -1, 7},
       {-2, -1, 8}, {2, -2, 9}, {1, -2, 10}, {0, -2, 11}, {-1, -2, 12}},
      {{-1, 0, 0}, {-2, 0, 1}, {1, -1, 3}, {0, -1, 4}, {-1, -1, 5}, {-2, -1, 6}, {1, -2, 7},
       {0, -2, 8}, {-1, -2, 9}},
      {{-1, 0, 0}, {-2, 0, 1}, {-3, 0, 2}, {-4, 0, 3}, {1, -1, 5}, {0, -1, 6}, {-1, -1, 7},
       {-2, -1, 8}, {-3, -1, 9}}};
  static const int atBits[4][4] = {{4, 10, 11, 15}, {3}, {2}, {4}};
  uint32_t c = 0;
  for (const Pixel& px : fixed[templ]) c |= p(px.dx, px.dy) << px.bit;
  // Template 0 has four adaptive pixels and the others one. With just the left and upper
  // neighbours black, template 0 gives bits 0 and 7, thus 0x81.
  for (int i = 0; i < (templ == 0 ? 4 : 1); ++i) c |= p(atx[i], aty[i]) << atBits[templ][i];
  return c;
}

// The default offsets suit template 0; nominalGeneric() adapts them to the others. skip is not
// owned, has one pixel per image pixel, and must live until the encoding is done.
struct GenericOptions {
  int templ = 0;
  bool tpgdon = false;
  int8_t atx[4] = {3, -3, 2, -2};
  int8_t aty[4] = {-1, -1, -2, -2};
  const Image* skip = nullptr;
};

// Other templates read just the first adaptive pixel, so its column is all that changes: 3 for
// templates 0 and 1, 2 for 2 and 3.
inline GenericOptions nominalGeneric(int templ, bool tpgdon = false) {
  GenericOptions o;
  o.templ = templ;
  o.tpgdon = tpgdon;
  if (templ != 0) o.atx[0] = templ == 1 ? 3 : 2;
  return o;
}

// Codes the image row by row, each pixel in the context of its neighbours. cx is left adapted, so
// a caller that passes it again, as for the planes of a halftone, goes on with the learned states.
inline void encodeGeneric(ArithEncoder& enc, ArithContexts& cx, const Image& im,
                          const GenericOptions& o) {
  static const uint32_t kSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
  int ltp = 0;
  for (int y = 0; y < im.height; ++y) {
    if (o.tpgdon) {
      bool same = true;
      for (int x = 0; x < im.width && same; ++x) same = im.at(x, y) == im.at(x, y - 1);
      // The coded bit says whether the repeat state changes, not whether the row repeats. Rows
      // that are same, same, different give 1, 0, 1. Above the first row everything reads as 0, so
      // a blank first row counts as a repeat.
      enc.encode(cx, kSltp[o.templ], same != static_cast<bool>(ltp));
      ltp = same;
      if (ltp) continue;
    }
    for (int x = 0; x < im.width; ++x) {
      // The decoder gets no bit for a skipped pixel, so the image should hold 0 there; later
      // contexts still read it.
      if (o.skip && o.skip->at(x, y)) continue;
      enc.encode(cx, genericContext(im, o.templ, o.atx, o.aty, x, y), im.at(x, y));
    }
  }
}

// dx and dy place the reference on the new image: pixel x is compared with reference pixel x - dx.
// The adaptive pair is used by template 0 alone, its first pixel in the new image and its second
// in the reference.
struct RefinementOptions {
  int templ = 0;
  bool tpgron = false;
  int8_t atx[2] = {-1, -1};
  int8_t aty[2] = {-1, -1};
  int dx = 0;
  int dy = 0;
};

// Mixes pixels already coded in the new image with the reference around the same spot, where
// pixels to the right and below may be used too. Template 0 gives 13 bits and template 1 gives 10.
inline uint32_t refinementContext(const Image& im, const Image& ref, const RefinementOptions& o,
                                  int x, int y) {
  auto p = [&](int dx, int dy) { return static_cast<uint32_t>(im.at(x + dx, y + dy)); };
  auto r = [&](int dx, int dy) {
    return static_cast<uint32_t>(ref.at(int64_t{x} - o.dx + dx, int64_t{y} - o.dy + dy));
  };
  if (o.templ == 0)
    return p(-1, 0) | p(1, -1) << 1 | p(0, -1) << 2 | p(o.atx[0], o.aty[0]) << 3 | r(1, 1) << 4 |
           r(0, 1) << 5 | r(-1, 1) << 6 | r(1, 0) << 7 | r(0, 0) << 8 | r(-1, 0) << 9 |
           r(1, -1) << 10 | r(0, -1) << 11 | r(o.atx[1], o.aty[1]) << 12;
  return p(-1, 0) | p(1, -1) << 1 | p(0, -1) << 2 | p(-1, -1) << 3 | r(1, 1) << 4 | r(0, 1) << 5 |
         r(1, 0) << 6 | r(0, 0) << 7 | r(-1, 0) << 8 | r(0, -1) << 9;
}

inline void encodeRefinement(ArithEncoder& enc, ArithContexts& cx, const Image& im,
                             const Image& ref, const RefinementOptions& o) {
  // Returns the common value of the 3 x 3 reference pixels around (x, y), or -1 when they differ.
  auto uniform = [&](int x, int y) {
    const int64_t rx = int64_t{x} - o.dx, ry = int64_t{y} - o.dy;
    const int v = ref.at(rx, ry);
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        if (ref.at(rx + i, ry + j) != v) return -1;
    return v;
  };
  int ltp = 0;
  for (int y = 0; y < im.height; ++y) {
    if (o.tpgron) {
      // A row is typical when each pixel over a uniform patch of the reference has the value of
      // that patch. Such pixels can then be left out below, since the decoder finds them from the
      // reference.
      bool typical = true;
      for (int x = 0; x < im.width && typical; ++x) {
        const int u = uniform(x, y);
        typical = u < 0 || u == im.at(x, y);
      }
      // As in encodeGeneric(), the bit tells of a change of state. Unlike there, a typical row is
      // still walked, because pixels over mixed patches must be coded.
      enc.encode(cx, o.templ == 0 ? 0x100 : 0x040, typical != static_cast<bool>(ltp));
      ltp = typical;
    }
    for (int x = 0; x < im.width; ++x) {
      if (ltp && uniform(x, y) >= 0) continue;
      enc.encode(cx, refinementContext(im, ref, o, x, y), im.at(x, y));
    }
  }
}

// Big-endian byte writers.
inline void put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i) & 0xff));
}
inline void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v >> 8 & 0xff));
  s.push_back(static_cast<char>(v & 0xff));
}
inline void put8(std::string& s, uint32_t v) { s.push_back(static_cast<char>(v & 0xff)); }

// A segment header (page 1, numbers below 256 referred to) and its data.
inline std::string segment(uint32_t number, int type, const std::vector<uint32_t>& refs,
                           const std::string& data, bool unknownLength = false) {
  std::string s;
  put32(s, number);
  put8(s, static_cast<uint32_t>(type));
  // The count of references sits in the top three bits, so two references give 0x40. This short
  // form is meant for at most four.
  put8(s, static_cast<uint32_t>(refs.size()) << 5);
  for (uint32_t r : refs) {
    // The width of a reference depends on this segment's own number, not on the numbers it refers
    // to.
    if (number <= 256) put8(s, r);
    else if (number <= 65536) put16(s, r);
    else put32(s, r);
  }
  put8(s, 1);
  // With an unknown length the decoder has to find the end from the data itself.
  put32(s, unknownLength ? 0xffffffff : static_cast<uint32_t>(data.size()));
  return s + data;
}

// The two zero words after the size are the resolution, left as unknown.
inline std::string pageInfo(uint32_t number, int width, int height, int flags = 0,
                            uint32_t striping = 0) {
  std::string d;
  put32(d, static_cast<uint32_t>(width));
  put32(d, static_cast<uint32_t>(height));
  put32(d, 0);
  put32(d, 0);
  put8(d, static_cast<uint32_t>(flags));
  put16(d, striping);
  return segment(number, 48, {}, d);
}

inline std::string endOfPage(uint32_t number) { return segment(number, 49, {}, ""); }

// These 17 bytes open the data of every region segment: size, position and the operator that
// combines it with the page.
inline std::string regionInfo(int w, int h, int x, int y, int combOp) {
  std::string d;
  put32(d, static_cast<uint32_t>(w));
  put32(d, static_cast<uint32_t>(h));
  put32(d, static_cast<uint32_t>(x));
  put32(d, static_cast<uint32_t>(y));
  put8(d, static_cast<uint32_t>(combOp));
  return d;
}

inline std::string genericRegion(uint32_t number, int type, const Image& im, int x, int y,
                                 const GenericOptions& o, int combOp = 0) {
  std::string d = regionInfo(im.width, im.height, x, y, combOp);
  // Bit 0 stays clear for arithmetic coding, the template takes bits 1 and 2, and row repetition
  // bit 3: template 2 with tpgdon gives 0x0c.
  put8(d, static_cast<uint32_t>(o.templ << 1 | (o.tpgdon ? 8 : 0)));
  // The number of pairs must agree with the template, or the decoder would take the rest for coded
  // data.
  for (int i = 0; i < (o.templ == 0 ? 4 : 1); ++i) {
    put8(d, static_cast<uint8_t>(o.atx[i]));
    put8(d, static_cast<uint8_t>(o.aty[i]));
  }
  ArithEncoder enc;
  // Template 0 forms 16-bit contexts. Each segment starts from zeroed ones, as its decoder does.
  ArithContexts cx(size_t{1} << 16, 0);
  encodeGeneric(enc, cx, im, o);
  return segment(number, type, {}, d + enc.finish());
}

inline std::string mmrRegion(uint32_t number, int w, int h, const std::string& mmrData) {
  std::string d = regionInfo(w, h, 0, 0, 0);
  // Bit 0 marks data that is already MMR coded; no adaptive pixels follow in this form.
  put8(d, 1);
  return segment(number, 38, {}, d + mmrData);
}

inline std::string refinementRegion(uint32_t number, int type, const std::vector<uint32_t>& refs,
                                    const Image& im, const Image& ref, int x, int y,
                                    const RefinementOptions& o, int combOp = 0) {
  // o.dx and o.dy have no field in this segment, so they must equal the offset the decoder works
  // out for the reference.
  std::string d = regionInfo(im.width, im.height, x, y, combOp);
  put8(d, static_cast<uint32_t>(o.templ | (o.tpgron ? 2 : 0)));
  if (o.templ == 0) {
    for (int i = 0; i < 2; ++i) {
      put8(d, static_cast<uint8_t>(o.atx[i]));
      put8(d, static_cast<uint8_t>(o.aty[i]));
    }
  }
  ArithEncoder enc;
  ArithContexts cx(size_t{1} << 13, 0);
  encodeRefinement(enc, cx, im, ref, o);
  return segment(number, type, refs, d + enc.finish());
}

// The smallest width that can number count symbols: 4 need 2 bits and 5 need 3. A lone symbol
// needs no bits in arithmetic coding, but a Huffman code has at least one.
inline int codeLengthFor(size_t count, bool huff) {
  if (count < 2) return huff ? 1 : 0;
  int bits = 0;
  while ((size_t{1} << bits) < count) ++bits;
  return bits;
}

// MSB-first bit writer for the Huffman-coded segments.
class BitWriter {
 public:
  void bits(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit(static_cast<int>(v >> i & 1));
  }
  void bit(int b) {
    cur_ = static_cast<uint8_t>(cur_ << 1 | b);
    if (++n_ == 8) flush();
  }
  void align() {
    while (n_) bit(0);
  }
  // Raw bytes must start on a byte boundary, so an unfinished byte is filled with zeros first.
  void raw(const std::string& bytes) {
    align();
    out_ += bytes;
  }
  // value (or the out-of-band value) with a standard table.
  void huff(int table, int64_t value, bool oob = false) {
    huffWith(standardHuffTable(table), value, oob);
  }
  // Finds the line that covers value and writes its prefix, then the distance from the line's
  // start. A line from 0 with range length 4 writes 5 as its prefix and 0101. The table must cover
  // the value, as nothing is written otherwise.
  void huffWith(const std::vector<HuffTableEntry>& table, int64_t value, bool oob = false) {
    for (const HuffTableEntry& e : table) {
      if (e.rangeLen == kHuffTableEnd) break;
      if (oob != (e.rangeLen == kHuffOob)) continue;
      if (oob) return bits(e.prefix, e.prefixLen);
      // This line covers everything up to and including e.value, and the distance is counted
      // downwards in 32 bits.
      if (e.rangeLen == kHuffLowerRange) {
        if (value >= e.value + 1) continue;
        bits(e.prefix, e.prefixLen);
        return bits(static_cast<uint64_t>(e.value - value), 32);
      }
      const int64_t span = e.rangeLen == 32 ? (int64_t{1} << 32) : (int64_t{1} << e.rangeLen);
      if (value < e.value || value >= e.value + span) continue;
      bits(e.prefix, e.prefixLen);
      return bits(static_cast<uint64_t>(value - e.value), e.rangeLen);
    }
  }
  std::string finish() {
    align();
    return out_;
  }

 private:
  void flush() {
    out_.push_back(static_cast<char>(cur_));
    cur_ = 0;
    n_ = 0;
  }
  std::string out_;
  uint8_t cur_ = 0;
  int n_ = 0;
};

// Symbols grouped in height classes as a dictionary lists them (exported in that order).
inline std::vector<size_t> dictionaryOrder(const std::vector<Image>& symbols) {
  // Entry i of the result is the input position of the i-th exported symbol: heights 12 and 10
  // give {1, 0}. Rising sizes keep the height and width steps from being negative, and the stable
  // sort leaves symbols of equal size in input order.
  std::vector<size_t> order(symbols.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (symbols[a].height != symbols[b].height) return symbols[a].height < symbols[b].height;
    return symbols[a].width < symbols[b].width;
  });
  return order;
}

// x and y are the top left corner of the drawn bitmap, whatever reference corner is chosen. When
// it is the single part of an aggregate symbol they are the refinement offset instead. The refined
// image is not owned.
struct Instance {
  size_t symbol;  // index into the symbols the region (or aggregate) refers to
  int x;
  int y;
  // Refined instances carry the bitmap drawn, refined from the symbol.
  const Image* refined = nullptr;
};

struct TextOptions {
  bool huff = false;
  bool refine = false;
  // A strip is 1 << logStrips rows high, or columns when transposed.
  int logStrips = 0;
  // 0 is bottom left, 1 top left, 2 bottom right and 3 top right.
  int refCorner = 1;
  bool transposed = false;
  int combOp = 0;
  // Taken off each gap between instances. The segment stores it in 5 signed bits, so it must lie
  // in -16 to 15.
  int dsOffset = 0;
  int defPixel = 0;
  // Huffman: a user table (a code table segment the region refers to) for DT.
  const std::vector<HuffTableEntry>* dtTable = nullptr;
};

// The coders a text region (or an aggregate symbol) writes with.
struct TextCoders {
  ArithEncoder enc;
  BitWriter bw;
  // Each kind of integer adapts in its own set of 512 contexts, which lasts for the whole segment,
  // as do the other contexts here.
  std::vector<ArithContexts> ints = std::vector<ArithContexts>(kIntContextCount, ArithContexts(512, 0));
  ArithContexts iaid;
  ArithContexts refinement = ArithContexts(size_t{1} << 13, 0);
  ArithContexts generic = ArithContexts(size_t{1} << 16, 0);
  explicit TextCoders(int codeLength) : iaid(size_t{1} << (codeLength + 1), 0) {}
};

// Turns positions into the S and T coordinates of the reference corner, sorts them into strips,
// and writes each strip as differences from what came before. S runs along the line and T across
// it; transposed swaps the two axes.
inline void encodeInstances(TextCoders& c, const std::vector<const Image*>& symbols,
                            const std::vector<Instance>& instances, const TextOptions& o,
                            int codeLength) {
  const int strips = 1 << o.logStrips;
  const bool right = o.refCorner == 2 || o.refCorner == 3;
  const bool bottom = o.refCorner == 0 || o.refCorner == 2;
  struct Placed { int64_t s, t, stripT; size_t index; };
  std::vector<Placed> placed;
  for (size_t k = 0; k < instances.size(); ++k) {
    const Instance& in = instances[k];
    const Image& im = in.refined ? *in.refined : *symbols[in.symbol];
    const int64_t x = in.x, y = in.y;
    int64_t s, t;
    if (!o.transposed) {
      s = right ? x + im.width - 1 : x;
      t = bottom ? y + im.height - 1 : y;
    } else {
      t = right ? x + im.width - 1 : x;
      s = bottom ? y + im.height - 1 : y;
    }
    // Division must round down for negative t too, so that the offset inside the strip is not
    // negative: t = -3 with strips of 4 gives strip -4 and offset 1.
    const int64_t stripT = (t >= 0 ? t / strips : -((-t + strips - 1) / strips)) * strips;
    placed.push_back({s, t, stripT, k});
  }
  // Instances with the same strip and S keep the caller's order.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.stripT != b.stripT ? a.stripT < b.stripT : a.s < b.s;
  });
  auto putInt = [&](IntContext cx, int table, int64_t v, bool oob = false) {
    if (o.huff && cx == iaDT && o.dtTable) c.bw.huffWith(*o.dtTable, v, oob);
    else if (o.huff) c.bw.huff(table, v, oob);
    else c.enc.encodeInt(c.ints[cx], v, oob);
  };
  // The Huffman table for strip steps starts at 1, so a first strip at 0 could not be reached from
  // 0. An initial step of 1 puts the start one strip above the region, and the strip at 0 is then
  // a step of 1.
  int64_t stripT = o.huff ? -strips : 0;
  putInt(iaDT, 11, o.huff ? 1 : 0);
  int64_t firstS = 0;
  for (size_t k = 0; k < placed.size();) {
    const int64_t thisStrip = placed[k].stripT;
    putInt(iaDT, 11, (thisStrip - stripT) / strips);
    stripT = thisStrip;
    int64_t curS = 0;
    bool first = true;
    for (; k < placed.size() && placed[k].stripT == thisStrip; ++k) {
      const Instance& in = instances[placed[k].index];
      const Image& im = in.refined ? *in.refined : *symbols[in.symbol];
      // The decoder moves S over the symbol before drawing when the corner is at the far end, and
      // afterwards when it is at the near end. pre and post split the extent to match, so the
      // running position ends on the symbol's last pixel either way.
      const int64_t pre = !o.transposed && right ? im.width - 1 : o.transposed && bottom ? im.height - 1 : 0;
      const int64_t post = !o.transposed && !right ? im.width - 1 : o.transposed && !bottom ? im.height - 1 : 0;
      const int64_t before = placed[k].s - pre;
      if (first) {
        // The first instance of a strip is measured from the first one of the previous strip, and
        // later ones from the end of their neighbour. A symbol 8 wide at 10 ends at 17, so one at
        // 20 is coded as 3.
        putInt(iaFS, 6, before - firstS);
        firstS = before;
      } else {
        putInt(iaDS, 8, before - curS - o.dsOffset);
      }
      first = false;
      if (strips > 1) {
        // One-row strips leave no offset to tell, so nothing is written for them.
        if (o.huff) c.bw.bits(static_cast<uint64_t>(placed[k].t - thisStrip), o.logStrips);
        else c.enc.encodeInt(c.ints[iaIT], placed[k].t - thisStrip);
      }
      // Plain binary numbers are valid Huffman codes here because textRegion() gives all symbols
      // the same code length.
      if (o.huff) c.bw.bits(in.symbol, codeLength);
      else c.enc.encodeIaid(c.iaid, codeLength, static_cast<uint32_t>(in.symbol));
      if (o.refine) {
        if (o.huff) c.bw.bit(in.refined ? 1 : 0);
        else c.enc.encodeInt(c.ints[iaRI], in.refined ? 1 : 0);
        if (in.refined) {
          const Image& base = *symbols[in.symbol];
          const int rdw = in.refined->width - base.width, rdh = in.refined->height - base.height;
          c.enc.encodeInt(c.ints[iaRDW], rdw);
          c.enc.encodeInt(c.ints[iaRDH], rdh);
          c.enc.encodeInt(c.ints[iaRDX], 0);
          c.enc.encodeInt(c.ints[iaRDY], 0);
          RefinementOptions ro;
          // The decoder centres the size change by itself: growing from 8 to 11 columns shifts the
          // reference by 3 >> 1 = 1. The coded offsets above are therefore 0.
          ro.dx = rdw >> 1;
          ro.dy = rdh >> 1;
          encodeRefinement(c.enc, c.refinement, *in.refined, base, ro);
        }
      }
      curS = placed[k].s + post;
    }
    // The out-of-band value ends the strip; the end of the region follows from the instance count
    // in its header.
    putInt(iaDS, 8, 0, true);
  }
}

// A text region of w x h drawing instances of symbols (the exported symbols of the
// dictionaries refs, in order).
inline std::string textRegion(uint32_t number, int type, const std::vector<uint32_t>& refs,
                              int w, int h, const std::vector<Image>& symbols,
                              const std::vector<Instance>& instances, const TextOptions& o) {
  std::string d = regionInfo(w, h, 0, 0, 0);
  // The 5-bit mask keeps a negative offset inside its field: -2 becomes 30, thus 0x7800.
  const uint32_t flags = (o.huff ? 1u : 0u) | (o.refine ? 2u : 0u) |
                         static_cast<uint32_t>(o.logStrips) << 2 |
                         static_cast<uint32_t>(o.refCorner) << 4 | (o.transposed ? 64u : 0u) |
                         static_cast<uint32_t>(o.combOp) << 7 |
                         static_cast<uint32_t>(o.defPixel) << 9 |
                         (static_cast<uint32_t>(o.dsOffset) & 0x1f) << 10;
  put16(d, flags);
  if (o.huff) put16(d, o.dtTable ? 3u << 4 : 0u);  // FS B.6, DS B.8, DT B.11 or user, B.14, B.1
  // Refinement template 0 needs two adaptive pixels; these must equal the defaults of
  // RefinementOptions, which encodeInstances() uses.
  if (o.refine) {
    for (int i = 0; i < 2; ++i) {
      put8(d, static_cast<uint8_t>(-1));
      put8(d, static_cast<uint8_t>(-1));
    }
  }
  put32(d, static_cast<uint32_t>(instances.size()));
  const int codeLength = codeLengthFor(symbols.size(), o.huff);
  TextCoders c(codeLength);
  if (o.huff) {
    // Run-code lengths: only the code length in use gets a (one-bit) code.
    for (int i = 0; i < 35; ++i) c.bw.bits(i == codeLength ? 1 : 0, 4);
    // One 0 bit per symbol is the run code for codeLength. With equal lengths, the code assigned
    // to symbol i is the number i itself.
    for (size_t i = 0; i < symbols.size(); ++i) c.bw.bit(0);
    c.bw.align();
  }
  std::vector<const Image*> pointers;
  for (const Image& s : symbols) pointers.push_back(&s);
  encodeInstances(c, pointers, instances, o, codeLength);
  return segment(number, type, refs, d + (o.huff ? c.bw.finish() : c.enc.finish()));
}

// A code table segment of lines (low, prefix length, range length) up to high, with lower
// and upper range lines of the given prefix lengths; table gets the decoded form.
struct CodeLine {
  int32_t low;
  int prefixLen;
  int rangeLen;
};
inline std::string codeTable(uint32_t number, const std::vector<CodeLine>& lines, int32_t high,
                             int lowerLen, int upperLen, std::vector<HuffTableEntry>* table) {
  // Three bits per field limit prefix and range lengths to 7. The flags byte stores both sizes
  // minus one, thus 0x24.
  const int prefixBits = 3, rangeBits = 3;
  std::string d;
  put8(d, static_cast<uint32_t>((prefixBits - 1) << 1 | (rangeBits - 1) << 4));
  put32(d, static_cast<uint32_t>(lines.front().low));
  put32(d, static_cast<uint32_t>(high));
  BitWriter w;
  table->clear();
  // The low of a later line is not written: the decoder adds up the ranges, so a line at 0 with
  // range length 3 must be followed by one at 8, and the last must end just before high.
  for (const CodeLine& l : lines) {
    w.bits(static_cast<uint64_t>(l.prefixLen), prefixBits);
    w.bits(static_cast<uint64_t>(l.rangeLen), rangeBits);
    table->push_back({l.low, l.prefixLen, l.rangeLen, 0});
  }
  w.bits(static_cast<uint64_t>(lowerLen), prefixBits);
  w.bits(static_cast<uint64_t>(upperLen), prefixBits);
  // The lower range line counts down from the value below the first line, and the upper one counts
  // up from high. Their order here matches the order of the lengths just written.
  table->push_back({lines.front().low - 1, lowerLen, kHuffLowerRange, 0});
  table->push_back({high, upperLen, 32, 0});
  // The codes depend on the lengths of all lines, so they can be set only once the table is
  // complete.
  buildHuffTable(*table);
  return segment(number, 53, {}, d + w.finish());
}

// A new symbol of an aggregate dictionary: one part is a refinement of that symbol,
// several an aggregate drawn from them (instance positions inside the new symbol).
struct AggregateSymbol {
  Image image;
  // Part numbers count the input symbols first, then the new symbols in the order they are coded,
  // so a part can refer just to symbols coded earlier.
  std::vector<Instance> parts;
};

struct SymbolDictOptions {
  bool huff = false;
  int templ = 0;
  bool retainContexts = false;
};

// A dictionary of new symbols (in dictionaryOrder), exporting all of them; generic-coded
// (arithmetic) or collective uncompressed bitmaps (Huffman).
inline std::string symbolDictionary(uint32_t number, const std::vector<Image>& symbols,
                                    const SymbolDictOptions& o) {
  const std::vector<size_t> order = dictionaryOrder(symbols);
  const GenericOptions g = nominalGeneric(o.templ);
  std::string d;
  uint32_t flags = (o.huff ? 1u : 0u) | static_cast<uint32_t>(o.templ) << 10;
  if (o.retainContexts) flags |= 1u << 9;
  put16(d, flags);
  if (!o.huff) {
    for (int i = 0; i < (o.templ == 0 ? 4 : 1); ++i) {
      put8(d, static_cast<uint8_t>(g.atx[i]));
      put8(d, static_cast<uint8_t>(g.aty[i]));
    }
  }
  // The number of exported symbols comes first and the number of new ones second; they are equal
  // because all are exported.
  put32(d, static_cast<uint32_t>(symbols.size()));
  put32(d, static_cast<uint32_t>(symbols.size()));
  const int codeLength = codeLengthFor(symbols.size(), o.huff);
  TextCoders c(codeLength);
  size_t i = 0;
  int height = 0;
  while (i < order.size()) {
    const int h = symbols[order[i]].height;
    int width = 0, total = 0;
    std::vector<size_t> members;
    // Heights are coded as steps from the class before, starting from 0: 10 and 13 give 10 and 3.
    // Widths do the same but start again from 0 in each class.
    if (o.huff) c.bw.huff(4, h - height);
    else c.enc.encodeInt(c.ints[iaDH], h - height);
    height = h;
    for (; i < order.size() && symbols[order[i]].height == h; ++i) {
      const Image& s = symbols[order[i]];
      if (o.huff) c.bw.huff(2, s.width - width);
      else c.enc.encodeInt(c.ints[iaDW], s.width - width);
      width = s.width;
      total += width;
      members.push_back(order[i]);
      // In arithmetic coding each bitmap directly follows its width, and c.generic carries the
      // learned states on to the next symbol.
      if (!o.huff) encodeGeneric(c.enc, c.generic, s, g);
    }
    if (!o.huff) {
      c.enc.encodeInt(c.ints[iaDW], 0, true);
      continue;
    }
    // With Huffman coding the widths of the whole class come first; the decoder needs their total
    // to read the joint bitmap and cut it up.
    c.bw.huff(2, 0, true);
    Image collective(total, h);
    int x = 0;
    for (size_t m : members) {
      collective.draw(symbols[m], x, 0);
      x += symbols[m].width;
    }
    c.bw.huff(1, 0);  // uncompressed
    c.bw.raw(collective.packed());
  }
  if (o.huff) {
    c.bw.huff(1, 0);
    c.bw.huff(1, static_cast<int64_t>(symbols.size()));
    return segment(number, 0, {}, d + c.bw.finish());
  }
  // Export flags are run lengths that alternate, beginning with symbols left out: none are left
  // out, then all are exported.
  c.enc.encodeInt(c.ints[iaEX], 0);
  c.enc.encodeInt(c.ints[iaEX], static_cast<int64_t>(symbols.size()));
  return segment(number, 0, {}, d + c.enc.finish());
}

// An arithmetic-coded aggregate dictionary over the exported symbols of dictionary
// inputRef (inputs); exports its new symbols only, in dictionaryOrder of their images.
inline std::string aggregateDictionary(uint32_t number, uint32_t inputRef,
                                       const std::vector<Image>& inputs,
                                       const std::vector<AggregateSymbol>& symbols) {
  std::vector<Image> images;
  for (const AggregateSymbol& s : symbols) images.push_back(s.image);
  const std::vector<size_t> order = dictionaryOrder(images);
  std::string d;
  put16(d, 2u);  // arithmetic, aggregate, template 0, refinement template 0
  const GenericOptions g = nominalGeneric(0);
  for (int i = 0; i < 4; ++i) {
    put8(d, static_cast<uint8_t>(g.atx[i]));
    put8(d, static_cast<uint8_t>(g.aty[i]));
  }
  for (int i = 0; i < 2; ++i) {
    put8(d, static_cast<uint8_t>(-1));
    put8(d, static_cast<uint8_t>(-1));
  }
  put32(d, static_cast<uint32_t>(symbols.size()));
  put32(d, static_cast<uint32_t>(symbols.size()));
  // Symbol numbers cover inputs and new symbols together: 5 inputs and 4 new ones need 4 bits from
  // the first symbol on.
  const int codeLength = codeLengthFor(inputs.size() + symbols.size(), false);
  TextCoders c(codeLength);
  std::vector<const Image*> known;
  for (const Image& s : inputs) known.push_back(&s);
  size_t i = 0;
  int height = 0;
  TextOptions aggregate;
  // With refinement on, each part of an aggregate carries a flag, 0 when it is drawn unchanged.
  aggregate.refine = true;
  while (i < order.size()) {
    const int h = images[order[i]].height;
    c.enc.encodeInt(c.ints[iaDH], h - height);
    height = h;
    int width = 0;
    for (; i < order.size() && images[order[i]].height == h; ++i) {
      const AggregateSymbol& s = symbols[order[i]];
      c.enc.encodeInt(c.ints[iaDW], s.image.width - width);
      width = s.image.width;
      c.enc.encodeInt(c.ints[iaAI], static_cast<int64_t>(s.parts.size()));
      // A single part is coded without strips or positions: just its number, the offset and the
      // refinement. It shares contexts in c with the parts that encodeInstances() writes, so both
      // paths must use the same coders.
      if (s.parts.size() == 1) {
        c.enc.encodeIaid(c.iaid, codeLength, static_cast<uint32_t>(s.parts[0].symbol));
        c.enc.encodeInt(c.ints[iaRDX], s.parts[0].x);
        c.enc.encodeInt(c.ints[iaRDY], s.parts[0].y);
        RefinementOptions ro;
        ro.dx = s.parts[0].x;
        ro.dy = s.parts[0].y;
        encodeRefinement(c.enc, c.refinement, s.image, *known[s.parts[0].symbol], ro);
      } else {
        encodeInstances(c, known, s.parts, aggregate, codeLength);
      }
      // Added after its own coding, so the number becomes valid for later symbols. The pointer
      // refers to the caller's vector, which stays unchanged meanwhile.
      known.push_back(&s.image);
    }
    c.enc.encodeInt(c.ints[iaDW], 0, true);
  }
  // The first run leaves out the inputs and the second exports the new symbols.
  c.enc.encodeInt(c.ints[iaEX], static_cast<int64_t>(inputs.size()));
  c.enc.encodeInt(c.ints[iaEX], static_cast<int64_t>(symbols.size()));
  return segment(number, 0, {inputRef}, d + c.enc.finish());
}

// Gray values (one per cell) drawn with square patterns of side p on a w x h region.
inline std::string patternDictionary(uint32_t number, const std::vector<Image>& patterns) {
  // All patterns must be squares of the first one's side, and there must be at least one. They are
  // coded side by side as a single wide bitmap.
  const int p = patterns[0].width;
  Image collective(p * static_cast<int>(patterns.size()), p);
  for (size_t i = 0; i < patterns.size(); ++i) collective.draw(patterns[i], static_cast<int>(i) * p, 0);
  std::string d;
  put8(d, 0);  // arithmetic, template 0
  put8(d, static_cast<uint32_t>(p));
  put8(d, static_cast<uint32_t>(p));
  // The header holds the highest pattern number, not the count.
  put32(d, static_cast<uint32_t>(patterns.size() - 1));
  GenericOptions g;
  // The first adaptive pixel looks one pattern to the left, at the same spot of the previous
  // pattern. It is not written to the segment; the decoder derives it from the pattern width.
  g.atx[0] = static_cast<int8_t>(-p);
  g.aty[0] = 0;
  ArithEncoder enc;
  ArithContexts cx(size_t{1} << 16, 0);
  encodeGeneric(enc, cx, collective, g);
  return segment(number, 16, {}, d + enc.finish());
}

inline std::string halftoneRegion(uint32_t number, int type, uint32_t patternDict, int w, int h,
                                  int gridX, int gridY, int gridW, int gridH, int p,
                                  int numPatterns, const std::vector<uint32_t>& values,
                                  bool enableSkip, int templ, int combOp) {
  std::string d = regionInfo(w, h, 0, 0, 0);
  put8(d, static_cast<uint32_t>(templ << 1 | (enableSkip ? 8 : 0) | combOp << 4));
  put32(d, static_cast<uint32_t>(gridW));
  put32(d, static_cast<uint32_t>(gridH));
  // Grid positions and steps are in 1/256 of a pixel. The zero second step keeps the grid parallel
  // to the region's edges.
  put32(d, static_cast<uint32_t>(gridX * 256));
  put32(d, static_cast<uint32_t>(gridY * 256));
  put16(d, static_cast<uint32_t>(p * 256));
  put16(d, 0);
  Image skip(gridW, gridH);
  for (int m = 0; m < gridH; ++m)
    for (int n = 0; n < gridW; ++n) {
      const int x = gridX + n * p, y = gridY + m * p;
      // Marks cells that lie wholly outside the region: with p = 8 a cell at x = -8 is skipped,
      // while one at -7 still shows a column.
      if (enableSkip && (x + p <= 0 || x >= w || y + p <= 0 || y >= h)) skip.set(n, m, 1);
    }
  // The number of bit planes needed to number the patterns: 5 patterns take 3 planes, 16 take 4.
  int bits = 0;
  while ((1 << bits) < numPatterns) ++bits;
  GenericOptions g;
  g.templ = templ;
  g.atx[0] = static_cast<int8_t>(templ <= 1 ? 3 : 2);
  g.skip = enableSkip ? &skip : nullptr;
  ArithEncoder enc;
  ArithContexts cx(size_t{1} << 16, 0);
  // The highest plane goes first because the decoder needs it to undo the Gray code of the next.
  // The planes share cx and go through one encoder, without a break in between.
  for (int plane = bits - 1; plane >= 0; --plane) {
    Image im(gridW, gridH);
    for (int m = 0; m < gridH; ++m)
      for (int n = 0; n < gridW; ++n) {
        // values holds the grid row by row, with each value below numPatterns.
        const uint32_t v = values[static_cast<size_t>(m * gridW + n)];
        // Each plane holds a bit of the Gray code v ^ v >> 1, so 5 (101) is stored as 111. Skipped
        // cells stay 0, the value the decoder assumes for them.
        if (!skip.at(n, m)) im.set(n, m, static_cast<int>((v ^ v >> 1) >> plane & 1));
      }
    encodeGeneric(enc, cx, im, g);
  }
  return segment(number, type, {patternDict}, d + enc.finish());
}

}  // namespace jbig2test

#endif  // LECTIO_CORE_TESTS_JBIG2_TEST_ENCODER_H
