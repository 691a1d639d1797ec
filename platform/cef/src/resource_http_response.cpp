/*
 * Parses an HTTP/1.x response piece by piece, however the bytes are split between calls. Feed adds
 * to pending_ and Step works through it by state_, taking whole lines for the head and chunk
 * framing and raw runs for the body. EndOfHeaders chooses how the body's end is found. The caller
 * must report the end of the connection through FinishAtEof, since a body without a length ends
 * only there. Done and failed are final states, and a failure discards the body gathered so far.
 */
#include "resource_http_response_p.h"

#include "resource_source_p.h"
#include "resource_url_p.h"

#include <cstring>

namespace cefimpl {
namespace {

// Caps the lines around chunks, which do not count against the header budget.
constexpr size_t kMaxChunkLine = 4096;

bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  // strchr also finds the terminating NUL, so zero has to be ruled out first.
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Field values and reasons: visible bytes, blanks and obs-text; no controls.
bool IsFieldText(const std::string& text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

std::string TrimBlanks(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool ParseDecimal(const std::string& text, uint64_t& value) {
  // Eighteen digits always fit in 64 bits, so the sum below cannot overflow. Signs, blanks and
  // lists such as "5, 5" are refused.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

}  // namespace

// Names are stored in lower case, so the caller must ask in lower case. An absent header and an
// empty one look the same.
std::string HttpResponseParser::Header(const std::string& lowerName) const {
  auto it = headers_.find(lowerName);
  return it == headers_.end() ? std::string() : it->second;
}

HttpResponseParser::Progress HttpResponseParser::Fail() {
  state_ = State::kFailed;
  // An error set beforehand is kept, which is how FinishAtEof reports kNetEmptyResponse.
  if (error_ == 0) error_ = kNetFailed;
  body_.clear();
  pending_.clear();
  return Progress::kFailed;
}

HttpResponseParser::Progress HttpResponseParser::Feed(const char* data, size_t size) {
  if (state_ == State::kDone) return Progress::kDone;
  if (state_ == State::kFailed) return Progress::kFailed;
  if (size == 0) return Progress::kMore;
  anyBytes_ = true;
  pending_.append(data, size);
  Progress outcome = Step();
  // Drops what was parsed and keeps an unfinished rest: after "HTTP/1.1 200 OK\r\nConte", "Conte"
  // waits for the next call. consumed_ is an offset into pending_, so it must go back to zero with
  // it.
  if (outcome == Progress::kMore) pending_.erase(0, consumed_);
  consumed_ = 0;
  return outcome;
}

HttpResponseParser::Progress HttpResponseParser::FinishAtEof() {
  if (state_ == State::kDone) return Progress::kDone;
  if (state_ == State::kFailed) return Progress::kFailed;
  if (!anyBytes_) {
    error_ = kNetEmptyResponse;
    return Fail();
  }
  // Only a body that runs until close may end here. A body short of its Content-Length, or chunks
  // without their final blank line, count as cut off and fail.
  if (state_ == State::kBody && framing_ == Framing::kUntilClose) {
    state_ = State::kDone;
    return Progress::kDone;
  }
  return Fail();
}

// False with outcome untouched means that the line is still incomplete; false with kFailed means
// that it was refused.
bool HttpResponseParser::TakeLine(std::string& line, Progress& outcome) {
  size_t end = pending_.find("\r\n", consumed_);
  size_t available = pending_.size() - consumed_;
  bool inHeaders =
      state_ == State::kStatusLine || state_ == State::kHeaders || state_ == State::kTrailers;
  // Status lines, headers and trailers share one budget, which interim answers use up as well
  // because headerBytes_ is not reset between them.
  size_t limit =
      inHeaders ? maxHeaderBytes_ - std::min(headerBytes_, maxHeaderBytes_) : kMaxChunkLine;
  if (end == std::string::npos) {
    // A line that cannot end within the caps is refused before more comes.
    if (available > limit) outcome = Fail();
    return false;
  }
  size_t length = end - consumed_;
  if (length + 2 > limit) {
    outcome = Fail();
    return false;
  }
  line.assign(pending_, consumed_, length);
  consumed_ = end + 2;
  if (inHeaders) headerBytes_ += length + 2;
  // Only CRLF ends a line. A lone CR or LF fails the response instead of becoming part of a value.
  if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos) {
    outcome = Fail();
    return false;
  }
  return true;
}

// In "HTTP/1.1 200 OK" the code stands at positions 9 to 11. The reason may be missing altogether,
// so the 12 characters "HTTP/1.1 200" are enough.
HttpResponseParser::Progress HttpResponseParser::ParseStatusLine(const std::string& line) {
  // "HTTP/1.x" SP 3DIGIT [SP reason]
  if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 ||
      (line[7] != '0' && line[7] != '1') || line[8] != ' ')
    return Fail();
  int status = 0;
  for (size_t i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return Fail();
    status = status * 10 + (line[i] - '0');
  }
  if (status < 100 || status > 599) return Fail();
  if (line.size() > 12 && (line[12] != ' ' || !IsFieldText(line.substr(13)))) return Fail();
  status_ = status;
  // Headers of an interim answer must not mix with those of the final one.
  headers_.clear();
  state_ = State::kHeaders;
  return Progress::kMore;
}

HttpResponseParser::Progress HttpResponseParser::ParseHeaderLine(const std::string& line) {
  size_t colon = line.find(':');
  if (colon == 0 || colon == std::string::npos) return Fail();  // also folded lines
  // A blank is no token character, so "Name : x" fails, as does a folded line that happens to
  // contain a colon.
  for (size_t i = 0; i < colon; ++i)
    if (!IsTokenChar(static_cast<unsigned char>(line[i]))) return Fail();
  std::string value = TrimBlanks(line.substr(colon + 1));
  if (!IsFieldText(value)) return Fail();
  // Repeated names are kept as separate entries; EndOfHeaders relies on this to notice conflicting
  // ones.
  headers_.emplace(AsciiLower(line.substr(0, colon)), value);
  return Progress::kMore;
}

// The order of the cases matters: statuses without a body come first, then chunked framing, which
// overrides any Content-Length, then the length, and last a body that runs until close.
HttpResponseParser::Progress HttpResponseParser::EndOfHeaders() {
  if (status_ < 200) {
    // Interim answers come before the real one; switching protocols is not ours.
    if (status_ == 101) return Fail();
    state_ = State::kStatusLine;
    return Progress::kMore;
  }
  if (status_ == 204 || status_ == 304) {
    state_ = State::kDone;
    return Progress::kDone;
  }
  if (headers_.count("transfer-encoding") > 0) {
    // Only a single plain "chunked" is understood; "gzip, chunked" fails.
    if (headers_.count("transfer-encoding") != 1 ||
        AsciiLower(Header("transfer-encoding")) != "chunked")
      return Fail();
    framing_ = Framing::kChunked;
    state_ = State::kChunkSize;
    return Progress::kMore;
  }
  auto lengths = headers_.equal_range("content-length");
  if (lengths.first != lengths.second) {
    uint64_t length = 0;
    for (auto it = lengths.first; it != lengths.second; ++it) {
      uint64_t value = 0;
      // Differing lengths leave the body's end unknowable.
      if (!ParseDecimal(it->second, value) || (it != lengths.first && value != length))
        return Fail();
      length = value;
    }
    if (length > maxBodyBytes_) return Fail();
    framing_ = Framing::kLength;
    remaining_ = length;
    // An empty body must finish here, because BodyStep would wait for bytes that never come.
    state_ = length == 0 ? State::kDone : State::kBody;
    return length == 0 ? Progress::kDone : Progress::kMore;
  }
  framing_ = Framing::kUntilClose;
  state_ = State::kBody;
  return Progress::kMore;
}

HttpResponseParser::Progress HttpResponseParser::ParseChunkSize(const std::string& line) {
  size_t end = line.find(';');
  std::string digits = TrimBlanks(line.substr(0, end));
  // Fifteen hex digits are 60 bits, so size cannot overflow. "1A;name=x" loses its extension and
  // gives 26.
  if (digits.empty() || digits.size() > 15) return Fail();
  uint64_t size = 0;
  for (char c : digits) {
    int digit = HexDigit(c);
    if (digit < 0) return Fail();
    size = size * 16 + static_cast<uint64_t>(digit);
  }
  // body_ never grows past the cap, so the subtraction cannot wrap; adding size to the body's
  // length instead could.
  if (size > maxBodyBytes_ - body_.size()) return Fail();
  remaining_ = size;
  state_ = size == 0 ? State::kTrailers : State::kChunkData;
  return Progress::kMore;
}

HttpResponseParser::Progress HttpResponseParser::AppendBody(const char* data, size_t size) {
  // For a body that runs until close this is the only size check, as no length is known
  // beforehand.
  if (size > maxBodyBytes_ - body_.size()) return Fail();
  body_.append(data, size);
  return Progress::kMore;
}

// Returns false when no further step is possible now. It may also return true with a failed or
// finished outcome, so Step tests both.
bool HttpResponseParser::LineStep(Progress& outcome) {
  std::string line;
  if (!TakeLine(line, outcome)) return false;
  if (state_ == State::kStatusLine) {
    outcome = ParseStatusLine(line);
  } else if (state_ == State::kHeaders) {
    outcome = line.empty() ? EndOfHeaders() : ParseHeaderLine(line);
  } else if (state_ == State::kChunkSize) {
    outcome = ParseChunkSize(line);
  } else if (state_ == State::kChunkEnd) {
    // Chunk data is followed by a bare CRLF; anything else means that the chunk was longer than
    // its stated size.
    if (!line.empty()) {
      outcome = Fail();
      return false;
    }
    state_ = State::kChunkSize;
  } else if (line.empty()) {
    // Only trailers reach this point. A blank line ends the response; other lines need a colon and
    // are then dropped, not added to the headers.
    state_ = State::kDone;
    outcome = Progress::kDone;
  } else if (line.find(':') == std::string::npos) {
    outcome = Fail();
    return false;
  }
  return true;
}

bool HttpResponseParser::BodyStep(Progress& outcome) {
  const size_t available = pending_.size() - consumed_;
  if (available == 0) {
    outcome = Progress::kMore;
    return false;
  }
  size_t take = available;
  // With 10 bytes remaining and 25 available, 10 are taken and 15 stay for the next state.
  // Comparing before the cast keeps a large remaining_ from being truncated.
  if (framing_ != Framing::kUntilClose && take > remaining_) take = static_cast<size_t>(remaining_);
  outcome = AppendBody(pending_.data() + consumed_, take);
  if (outcome != Progress::kMore) return false;
  consumed_ += take;
  if (framing_ == Framing::kUntilClose) return true;
  remaining_ -= take;
  // A finished chunk still needs its CRLF, while a body with a known length is complete at once.
  if (remaining_ == 0 && state_ == State::kChunkData) {
    state_ = State::kChunkEnd;
  } else if (remaining_ == 0) {
    state_ = State::kDone;
    outcome = Progress::kDone;
  }
  return true;
}

HttpResponseParser::Progress HttpResponseParser::Step() {
  Progress outcome = Progress::kMore;
  bool goOn = true;
  // One call can pass through many states, so a small response that arrives whole is finished in a
  // single Feed.
  while (goOn && outcome == Progress::kMore) {
    switch (state_) {
      case State::kStatusLine:
      case State::kHeaders:
      case State::kChunkSize:
      case State::kChunkEnd:
      case State::kTrailers: goOn = LineStep(outcome); break;
      case State::kBody:
      case State::kChunkData: goOn = BodyStep(outcome); break;
      case State::kDone: return Progress::kDone;
      case State::kFailed: return Progress::kFailed;
    }
  }
  return outcome;
}

}  // namespace cefimpl
