// The sRGB output profile of PDF/A files, built once as an ICC version 2 display profile:
// D50-adapted sRGB primaries and the sRGB tone curve sampled at 1024 points.
#include "document/Catalog.h"

#include <cmath>
#include <cstring>
#include <string>

namespace Scribo {
namespace {

// Most significant byte first, the byte order of all ICC numbers: the shifts run 24, 16, 8, 0.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void PutSig(std::vector<uint8_t>& out, const char* sig) {
  out.insert(out.end(), sig, sig + 4);
}

// Signed 15.16 fixed point: 0.9642 becomes round(63189.8) = 63190, stored as 0000F6D6. The step
// through int32_t keeps the two's complement bits of a negative value.
void PutS15(std::vector<uint8_t>& out, double value) {
  Put32(out, static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * 65536.0))));
}

// A tag's first eight bytes: its type signature and a reserved zero word. Built whole:
// g++ 12 at -O3 misreads a four-byte insert into the still empty vector as an overflow.
std::vector<uint8_t> StartTag(const char* type) {
  std::vector<uint8_t> tag(type, type + 4);
  Put32(tag, 0);
  return tag;
}

std::vector<uint8_t> XyzTag(double x, double y, double z) {
  std::vector<uint8_t> tag = StartTag("XYZ ");
  PutS15(tag, x);
  PutS15(tag, y);
  PutS15(tag, z);
  return tag;
}

std::vector<uint8_t> DescTag(const std::string& text) {
  std::vector<uint8_t> tag = StartTag("desc");
  // The count includes the terminating zero, so the 17 characters of the name used below give 18.
  Put32(tag, static_cast<uint32_t>(text.size() + 1));
  tag.insert(tag.end(), text.begin(), text.end());
  tag.push_back(0);
  Put32(tag, 0);  // Unicode language
  Put32(tag, 0);  // Unicode count
  Put16(tag, 0);  // ScriptCode code
  tag.push_back(0);
  // The Macintosh description has a fixed width of 67 bytes and is present even when its length
  // byte, just written, is 0.
  tag.insert(tag.end(), 67, 0);
  return tag;
}

std::vector<uint8_t> TextTag(const std::string& text) {
  std::vector<uint8_t> tag = StartTag("text");
  tag.insert(tag.end(), text.begin(), text.end());
  tag.push_back(0);
  return tag;
}

std::vector<uint8_t> CurveTag() {
  constexpr int kSamples = 1024;
  std::vector<uint8_t> tag = StartTag("curv");
  Put32(tag, kSamples);
  for (int i = 0; i < kSamples; ++i) {
    // Dividing by 1023 rather than 1024 makes the last sample exactly 1, stored as 65535.
    const double v = static_cast<double>(i) / (kSamples - 1);
    // The straight part of the curve covers i up to 41 (41 / 1023 = 0.0401); from 42 on the power
    // law applies.
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    Put16(tag, static_cast<uint16_t>(std::lround(linear * 65535.0)));
  }
  return tag;
}

std::vector<uint8_t> BuildProfile() {
  struct Tag {
    const char* sig;
    std::vector<uint8_t> data;
  };
  const std::vector<uint8_t> curve = CurveTag();
  const Tag tags[] = {
      {"desc", DescTag("sRGB IEC61966-2.1")},
      {"cprt", TextTag("No copyright, use freely")},
      {"wtpt", XyzTag(0.9642, 1.0, 0.8249)},
      {"rXYZ", XyzTag(0.4361, 0.2225, 0.0139)},
      {"gXYZ", XyzTag(0.3851, 0.7169, 0.0971)},
      {"bXYZ", XyzTag(0.1431, 0.0606, 0.7141)},
      {"rTRC", curve},
      {"gTRC", curve},
      {"bTRC", curve},
  };
  const size_t count = sizeof(tags) / sizeof(tags[0]);

  std::vector<uint8_t> body;
  std::vector<uint8_t> table;
  Put32(table, static_cast<uint32_t>(count));
  // Offsets count from the start of the profile: the header, the tag count and 12 bytes per table
  // entry come first, so with 9 tags the data starts at 240.
  size_t offset = 128 + 4 + count * 12;
  for (const Tag& tag : tags) {
    PutSig(table, tag.sig);
    Put32(table, static_cast<uint32_t>(offset));
    // The size is recorded before padding, while the next offset includes it. The "cprt" data is
    // 33 bytes long and starts at 348; three zeros follow, so "wtpt" starts at 384.
    Put32(table, static_cast<uint32_t>(tag.data.size()));
    body.insert(body.end(), tag.data.begin(), tag.data.end());
    while (body.size() % 4) body.push_back(0);
    offset = 128 + 4 + count * 12 + body.size();
  }

  std::vector<uint8_t> header;
  // The total length leads the header, so table and body have to be finished first. The table's
  // size already includes its count word.
  Put32(header, static_cast<uint32_t>(128 + table.size() + body.size()));
  Put32(header, 0);           // preferred CMM
  Put32(header, 0x02100000);  // version 2.1
  PutSig(header, "mntr");
  PutSig(header, "RGB ");
  PutSig(header, "XYZ ");
  // A fixed creation date keeps the profile's bytes the same in every run.
  for (uint16_t field : {2014, 1, 1, 0, 0, 0}) Put16(header, field);
  PutSig(header, "acsp");
  header.resize(64, 0);    // platform, flags, manufacturer, model, attributes, intent
  PutS15(header, 0.9642);  // illuminant D50
  PutS15(header, 1.0);
  PutS15(header, 0.8249);
  header.resize(128, 0);

  std::vector<uint8_t> profile = header;
  profile.insert(profile.end(), table.begin(), table.end());
  profile.insert(profile.end(), body.begin(), body.end());
  return profile;
}

}  // namespace

const std::vector<uint8_t>& SrgbIccProfile() {
  // Built on the first call; later calls return the same vector, so callers may keep the reference
  // while the program runs.
  static const std::vector<uint8_t> profile = BuildProfile();
  return profile;
}

}  // namespace Scribo
