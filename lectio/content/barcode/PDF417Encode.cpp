// PDF417 data codewords: the text split into runs for numeric, text and byte
// compaction.
#include <cstdint>

#include "content/barcode/PDF417.h"
#include "content/barcode/PDF417TextCompaction_p.h"
#include "core/GString.h"

namespace {

constexpr int kLatchText = 900;
constexpr int kLatchByte = 901;
constexpr int kLatchNumeric = 902;
constexpr int kLatchByteSix = 924;
constexpr int kMinNumericRun = 13;
constexpr int kMinTextRun = 5;
constexpr int kNumericGroup = 44;

// Data codewords from index 1 on; refuses the codeword that would be the 929th.
class CodewordSink {
 public:
  explicit CodewordSink(int* codewords) : codewords_(codewords) {}
  void push(int value) {
    if (count_ >= kPDF417MaxDataCodewords) {
      overflow_ = true;
      return;
    }
    codewords_[1 + count_++] = value;
  }
  int count() const { return count_; }
  bool overflow() const { return overflow_; }

 private:
  int* codewords_;
  int count_ = 0;
  bool overflow_ = false;
};

class Text {
 public:
  explicit Text(const GString* text)
      : bytes_(reinterpret_cast<const unsigned char*>(text->cstr())), length_(text->length()) {}
  int length() const { return length_; }
  unsigned char at(int i) const { return bytes_[i]; }
  const unsigned char* bytes() const { return bytes_; }

  // Digits from i on, counted up to limit.
  int digitRun(int i, int limit) const {
    int n = 0;
    while (i + n < length_ && n < limit && bytes_[i + n] >= '0' && bytes_[i + n] <= '9') ++n;
    return n;
  }
  // Text bytes from i on, up to limit, stopping where a numeric run begins.
  int textRun(int i, int limit) const {
    int n = 0;
    while (i + n < length_ && n < limit && pdf417IsText(bytes_[i + n]) &&
           digitRun(i + n, kMinNumericRun) < kMinNumericRun)
      ++n;
    return n;
  }
  // Bytes from i on up to where a numeric or text run begins.
  int byteRun(int i) const {
    int n = 1;
    while (i + n < length_ && digitRun(i + n, kMinNumericRun) < kMinNumericRun &&
           textRun(i + n, kMinTextRun) < kMinTextRun)
      ++n;
    return n;
  }

 private:
  const unsigned char* bytes_;
  int length_;
};

// Digits as a decimal number with a leading 1, written in base 900 most significant
// first: floor(n / 3) + 1 codewords.
void compactNumericGroup(const unsigned char* digits, int n, CodewordSink* sink) {
  int number[kNumericGroup + 1];
  number[0] = 1;
  for (int i = 0; i < n; ++i) number[i + 1] = digits[i] - '0';
  const int length = n + 1;
  const int count = n / 3 + 1;
  int out[kNumericGroup / 3 + 1];
  for (int k = count - 1; k >= 0; --k) {
    int remainder = 0;
    for (int i = 0; i < length; ++i) {
      const int value = remainder * 10 + number[i];
      number[i] = value / 900;
      remainder = value % 900;
    }
    out[k] = remainder;
  }
  for (int k = 0; k < count; ++k) sink->push(out[k]);
}

void compactNumeric(const Text& text, int start, int n, CodewordSink* sink) {
  for (int done = 0; done < n; done += kNumericGroup) {
    const int group = n - done < kNumericGroup ? n - done : kNumericGroup;
    compactNumericGroup(text.bytes() + start + done, group, sink);
  }
}

void compactBytes(const Text& text, int start, int n, CodewordSink* sink) {
  int i = 0;
  for (; i + 6 <= n; i += 6) {
    uint64_t value = 0;
    for (int j = 0; j < 6; ++j) value = (value << 8) | text.at(start + i + j);
    int out[5];
    for (int k = 4; k >= 0; --k) {
      out[k] = static_cast<int>(value % 900);
      value /= 900;
    }
    for (int k = 0; k < 5; ++k) sink->push(out[k]);
  }
  for (; i < n; ++i) sink->push(text.at(start + i));
}

// Sub-mode values, paired into codewords as they come.
class TextValues {
 public:
  explicit TextValues(CodewordSink* sink) : sink_(sink) {}
  void push(int value) {
    if (pending_ < 0) {
      pending_ = value;
    } else {
      sink_->push(pending_ * 30 + value);
      pending_ = -1;
    }
  }
  void finish() {
    if (pending_ >= 0) push(29);
  }

 private:
  CodewordSink* sink_;
  int pending_ = -1;
};

bool inMode(int mode, unsigned char byte) { return pdf417SubModeValue(mode, byte) < 30; }

// Whether the n bytes after i exist inside the run and are all in the sub-mode.
bool nextInMode(const Text& text, int i, int n, int end, int mode) {
  for (int k = 1; k <= n; ++k)
    if (i + k >= end || !inMode(mode, text.at(i + k))) return false;
  return true;
}

// The latched sub-mode, and the one a shift holds for a single byte (-1 for none).
struct SubMode {
  int latched = kPDF417Alpha;
  int shifted = -1;
  int current() const { return shifted >= 0 ? shifted : latched; }
};

// From Alpha or Lower to a byte only Mixed or Punctuation has.
void leaveLetters(const Text& text, int i, int end, SubMode* sub, TextValues* values) {
  if (inMode(kPDF417Mixed, text.at(i))) {
    values->push(28);
    sub->latched = kPDF417Mixed;
  } else if (nextInMode(text, i, 2, end, kPDF417Punct)) {
    values->push(28);
    values->push(25);
    sub->latched = kPDF417Punct;
  } else {
    values->push(29);
    sub->shifted = kPDF417Punct;
  }
}

// A latch or shift that brings the byte at i within reach; false when the current
// sub-mode codes it already.
bool changeSubMode(const Text& text, int i, int end, SubMode* sub, TextValues* values) {
  const unsigned char c = text.at(i);
  switch (sub->current()) {
    case kPDF417Alpha:
      if (inMode(kPDF417Alpha, c)) return false;
      if (inMode(kPDF417Lower, c)) {
        values->push(27);
        sub->latched = kPDF417Lower;
      } else {
        leaveLetters(text, i, end, sub, values);
      }
      return true;
    case kPDF417Lower:
      if (inMode(kPDF417Alpha, c)) {
        if (nextInMode(text, i, 2, end, kPDF417Alpha)) {
          values->push(28);
          values->push(28);
          sub->latched = kPDF417Alpha;
        } else {
          values->push(27);
          sub->shifted = kPDF417Alpha;
        }
      } else if (!inMode(kPDF417Lower, c)) {
        leaveLetters(text, i, end, sub, values);
      } else {
        return false;
      }
      return true;
    case kPDF417Mixed:
      if (inMode(kPDF417Alpha, c)) {
        values->push(28);
        sub->latched = kPDF417Alpha;
      } else if (inMode(kPDF417Lower, c)) {
        values->push(27);
        sub->latched = kPDF417Lower;
      } else if (inMode(kPDF417Mixed, c)) {
        return false;
      } else if (nextInMode(text, i, 1, end, kPDF417Punct)) {
        values->push(25);
        sub->latched = kPDF417Punct;
      } else {
        values->push(29);
        sub->shifted = kPDF417Punct;
      }
      return true;
    default:
      // A shifted byte is always one only Punctuation has.
      if (sub->shifted >= 0 ||
          !(inMode(kPDF417Alpha, c) || inMode(kPDF417Lower, c) || inMode(kPDF417Mixed, c)))
        return false;
      values->push(29);
      sub->latched = kPDF417Alpha;
      return true;
  }
}

void compactText(const Text& text, int start, int end, CodewordSink* sink) {
  TextValues values(sink);
  SubMode sub;
  for (int i = start; i < end;) {
    if (changeSubMode(text, i, end, &sub, &values)) continue;
    values.push(pdf417SubModeValue(sub.current(), text.at(i)));
    sub.shifted = -1;
    ++i;
  }
  values.finish();
}

}  // namespace

int encodePDF417(const GString* source, int* codewords) {
  const Text text(source);
  CodewordSink sink(codewords);
  bool textMode = true;
  for (int i = 0; i < text.length() && !sink.overflow();) {
    const int digits = text.digitRun(i, text.length());
    if (digits >= kMinNumericRun) {
      sink.push(kLatchNumeric);
      compactNumeric(text, i, digits, &sink);
      textMode = false;
      i += digits;
      continue;
    }
    const int letters = text.textRun(i, text.length());
    if (letters >= kMinTextRun) {
      if (!textMode) sink.push(kLatchText);
      compactText(text, i, i + letters, &sink);
      textMode = true;
      i += letters;
      continue;
    }
    const int bytes = text.byteRun(i);
    sink.push(bytes % 6 == 0 ? kLatchByteSix : kLatchByte);
    compactBytes(text, i, bytes, &sink);
    textMode = false;
    i += bytes;
  }
  return sink.overflow() ? kPDF417MaxDataCodewords : sink.count();
}
