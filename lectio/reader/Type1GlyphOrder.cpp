#include "reader/Type1GlyphOrder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Lectio {
namespace {

constexpr size_t kMaxGlyphs = 65536;

struct Span {
  const unsigned char* data;
  size_t size;
};

// The eexec part of a PFB program: its binary segments in order; none when the bytes are
// not PFB segments.
std::vector<Span> BinarySegments(const unsigned char* data, size_t size) {
  std::vector<Span> binary;
  size_t at = 0;
  while (at + 2 <= size && data[at] == 0x80) {
    const unsigned char type = data[at + 1];
    if (type == 3) return binary;
    if (at + 6 > size || (type != 1 && type != 2)) return {};
    const size_t length = size_t(data[at + 2]) | size_t(data[at + 3]) << 8 |
                          size_t(data[at + 4]) << 16 | size_t(data[at + 5]) << 24;
    at += 6;
    if (length > size - at) return {};
    if (type == 2) binary.push_back({data + at, length});
    at += length;
  }
  return at == size ? binary : std::vector<Span>();
}

// The decrypted private part: bytes of its own, not zeroed first (a program is ~100 KiB).
struct Plain {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
};

// eexec decryption (key 55665) of the segments as one stream, without the four random bytes
// in front.
Plain Decrypted(const std::vector<Span>& cipher) {
  size_t total = 0;
  for (const Span& span : cipher) total += span.size;
  Plain plain;
  if (total <= 4) return plain;
  plain.bytes.reset(new char[total]);
  plain.size = total - 4;
  char* out = plain.bytes.get();
  uint16_t r = 55665;
  size_t at = 0;
  for (const Span& span : cipher) {
    for (size_t i = 0; i < span.size; ++i, ++at) {
      const unsigned char c = span.data[i];
      // The four random bytes go to the end, where nothing reads them.
      out[at < 4 ? plain.size + at : at - 4] = char(c ^ (r >> 8));
      r = uint16_t((c + r) * 52845u + 22719u);
    }
  }
  return plain;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool IsDelimiter(char c) {
  return IsSpace(c) || c == '/' || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' ||
         c == ']' || c == '{' || c == '}' || c == '%';
}

class Scanner {
 public:
  explicit Scanner(const Plain& plain) : text_(plain.bytes.get(), plain.size) {}

  bool Find(const std::string& word) {
    at_ = text_.find(word, at_);
    if (at_ == std::string::npos) return false;
    at_ += word.size();
    return true;
  }
  void SkipSpace() {
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
  }
  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return text_[at_]; }
  // The token from here to the next delimiter (a leading '/' kept out of it).
  std::string Token() {
    if (at_ < text_.size() && text_[at_] == '/') ++at_;
    const size_t from = at_;
    while (at_ < text_.size() && !IsDelimiter(text_[at_])) ++at_;
    return std::string(text_.substr(from, at_ - from));
  }
  // Non-space characters (RD and ND may be "-|" and "|-").
  std::string_view Word() {
    const size_t from = at_;
    while (at_ < text_.size() && !IsSpace(text_[at_])) ++at_;
    return text_.substr(from, at_ - from);
  }
  bool Skip(size_t count) {
    if (count > text_.size() - at_) return false;
    at_ += count;
    return true;
  }

 private:
  const std::string_view text_;
  size_t at_ = 0;
};

// The CharStrings entries' names in program order; empty when an entry is not of the shape.
std::vector<std::string> CharStringNames(const Plain& plain) {
  std::vector<std::string> names;
  Scanner scan(plain);
  if (!scan.Find("/CharStrings") || !scan.Find("begin")) return {};
  while (true) {
    scan.SkipSpace();
    if (scan.AtEnd()) return {};
    if (scan.Peek() != '/') return scan.Word() == "end" ? names : std::vector<std::string>();
    std::string name = scan.Token();
    scan.SkipSpace();
    const std::string_view length = scan.Word();
    if (length.empty() || length.size() > 9 ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {};
    size_t bytes = 0;
    for (char digit : length) bytes = bytes * 10 + size_t(digit - '0');
    scan.SkipSpace();
    if (scan.Word().empty() || !scan.Skip(1 + bytes)) return {};
    scan.SkipSpace();
    if (scan.Word().empty() || names.size() == kMaxGlyphs) return {};
    names.push_back(std::move(name));
  }
}

}  // namespace

std::vector<std::string> Type1GlyphOrder(const unsigned char* data, size_t size) {
  if (!data) return {};
  std::vector<std::string> names = CharStringNames(Decrypted(BinarySegments(data, size)));
  if (names.empty()) return names;
  const auto notdef = std::find(names.begin(), names.end(), ".notdef");
  if (notdef == names.end()) {
    names.push_back(names.front());
    names.front() = ".notdef";
  } else {
    std::iter_swap(names.begin(), notdef);
  }
  return names;
}

}  // namespace Lectio
