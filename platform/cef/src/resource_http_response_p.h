// Not part of the interface: reads an HTTP/1.x response as it arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace cefimpl {

// Parses one response to a GET: a strict status line ("HTTP/1.0" or "HTTP/1.1",
// three digits, a reason), CRLF-ended header lines, and a body framed by
// Content-Length, by chunks, or by the end of the connection. Interim 1xx answers
// are skipped. Anything malformed or over the caps ends the parse with an error.
// Not thread-safe; one parser per response.
class HttpResponseParser {
 public:
  enum class Progress { kMore, kDone, kFailed };

  HttpResponseParser(size_t maxHeaderBytes, size_t maxBodyBytes)
      : maxHeaderBytes_(maxHeaderBytes), maxBodyBytes_(maxBodyBytes) {}

  // Takes the next bytes of the connection. Bytes after the end of the response
  // are ignored.
  Progress Feed(const char* data, size_t size);
  // The connection ended: answers kDone when the body was framed by the end, else
  // kFailed (kNetEmptyResponse when nothing came at all).
  Progress FinishAtEof();

  // kNetFailed, kNetEmptyResponse, or 0 while nothing went wrong.
  int error() const { return error_; }
  int status() const { return status_; }
  bool bodyStarted() const { return state_ >= State::kBody; }
  // The first value of a header, by its name in lower case; empty when absent.
  std::string Header(const std::string& lowerName) const;
  std::string TakeBody() { return std::move(body_); }
  size_t bodyBytes() const { return body_.size(); }

 private:
  enum class State {
    kStatusLine,
    kHeaders,
    kBody,
    kChunkSize,
    kChunkData,
    kChunkEnd,
    kTrailers,
    kDone,
    kFailed
  };
  enum class Framing { kNone, kLength, kChunked, kUntilClose };

  Progress Fail();
  // Takes one CRLF-ended line from the pending bytes; false when it is not whole.
  bool TakeLine(std::string& line, Progress& outcome);
  Progress ParseStatusLine(const std::string& line);
  Progress ParseHeaderLine(const std::string& line);
  Progress EndOfHeaders();
  Progress ParseChunkSize(const std::string& line);
  Progress AppendBody(const char* data, size_t size);
  Progress Step();
  // The steps of Step, as TakeLine: false ends the loop with `outcome` (kMore when more
  // input is needed); true goes on while `outcome` is kMore.
  bool LineStep(Progress& outcome);
  bool BodyStep(Progress& outcome);

  size_t maxHeaderBytes_;
  size_t maxBodyBytes_;
  State state_ = State::kStatusLine;
  Framing framing_ = Framing::kNone;
  int error_ = 0;
  int status_ = 0;
  bool anyBytes_ = false;
  size_t headerBytes_ = 0;  // status line, headers and trailers so far
  std::string pending_;     // bytes not yet consumed, from consumed_ on
  size_t consumed_ = 0;
  std::multimap<std::string, std::string> headers_;
  uint64_t remaining_ = 0;  // of the Content-Length body or the current chunk
  std::string body_;
};

}  // namespace cefimpl
