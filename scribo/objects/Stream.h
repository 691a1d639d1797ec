// Output streams of the writer and the encoders that turn numbers, names, strings and byte
// strings into PDF tokens.
//
// Everything Scribo writes passes through a CStream: the output file, page content streams,
// other stream bodies and the serialiser's temporary buffers. Streams belong to whoever made
// them (a dictionary owns its attached stream). One thread at a time.
//
// Failures: a stream remembers that a write did not go through (disk full, file closed, out of
// memory); Failed() reports it so that a save never answers success over a partial file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Scribo {

class CEncrypt;
class CObjectBase;
class CStringObject;
class CBinaryObject;
class CDictObject;

enum EStreamType {
  stream_type_UNKNOWN = 0,
  stream_type_FILE = 2,
  stream_type_MEMORY = 3,
};

// Filter bits of a dictionary that carries a stream. Only FlateDecode changes the bytes
// written; the others name encodings the stored bytes already have.
enum EStreamFilter : uint32_t {
  STREAM_FILTER_NONE = 0x0000,
  STREAM_FILTER_FLATE_DECODE = 0x0400,
  STREAM_FILTER_DCT_DECODE = 0x0800,
  STREAM_FILTER_JPX_DECODE = 0x1000,
  STREAM_FILTER_JBIG2_DECODE = 0x2000,
  STREAM_FILTER_LZW_DECODE = 0x4000,
  STREAM_FILTER_CCITT_DECODE = 0x8000,
};

// Seek origins.
enum ESeekOrigin { SeekSet = 0, SeekCur = 1, SeekEnd = 2 };

class CStream {
 public:
  CStream() = default;
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;
  virtual ~CStream() = default;

  virtual bool IsEof() = 0;
  virtual void Write(const uint8_t* data, size_t length) = 0;
  // Reads up to *length bytes; *length becomes the count read.
  virtual void Read(uint8_t* buffer, size_t* length) = 0;
  // Origin 0 from the start, 1 from the current position, 2 back from the end.
  virtual void Seek(int64_t offset, int origin) = 0;
  virtual int64_t Tell() = 0;
  virtual void Close() = 0;
  virtual int64_t Size() = 0;
  virtual int GetType() = 0;

  // True once any write or close of this stream has failed, or (a source) a read of data it
  // claims to hold.
  bool Failed() const { return m_bFailed; }

  // Token writers; all append.
  void WriteChar(char c);
  void WriteStr(const char* text);
  void WriteStr(const std::string& text);
  void WriteInt(int32_t value);
  // Unsigned decimal, for object numbers and offsets that must never wrap.
  void WriteUInt(uint64_t value);
  void WriteReal(double value);
  // A matrix's scale entry: small values keep their significant digits.
  void WriteScale(double value);
  // 2, 4 or 6 upper-case hex digits of the low 1, 2 or 3 bytes; other counts write nothing.
  void WriteHex(int value, int digits);
  // "/" and the escaped name, up to its first zero byte.
  void WriteEscapeName(const char* name);
  // A literal string with octal escapes; with `unicode` the UTF-8 bytes are written as
  // UTF-16BE after FE FF. `light` keeps everything printable but # % / and backslash,
  // and writes parentheses as \( and \).
  void WriteEscapeText(const uint8_t* data, size_t length, bool unicode, bool light);
  // The bytes as upper-case hex pairs, encrypted first when a handler is given.
  void WriteBinary(const uint8_t* data, size_t length, CEncrypt* encrypt);
  // Copies a whole stream body; filter bit 0x400 compresses it with Flate. A source that
  // failed while it was read fails this stream too.
  void WriteStream(CStream* source, uint32_t filters, CEncrypt* encrypt);
  void WriteStreamWithDeflate(CStream* source, CEncrypt* encrypt);
  // The next byte, or 0 at the end.
  uint8_t ReadUChar();

  // Value writers of the serialiser (ValueWriter.cpp).
  void Write(CStringObject* string, CEncrypt* encrypt);
  void Write(CBinaryObject* binary, CEncrypt* encrypt);
  void Write(CDictObject* dict, CEncrypt* encrypt);
  // A value at its place in a container: references as "N G R", everything else by value.
  void Write(CObjectBase* object, CEncrypt* encrypt);
  void WriteValue(CObjectBase* object, CEncrypt* encrypt);

 protected:
  void SetFailed() { m_bFailed = true; }

 private:
  void CopyStream(CStream* source, uint32_t filters, CEncrypt* encrypt);

  bool m_bFailed = false;
};

// UTF-8 text as the bytes 0xFE 0xFF followed by its UTF-16BE code units.
std::string Utf8ToUtf16BeWithMark(const uint8_t* data, size_t length);

// A growable buffer in memory. Grows by max(length, 4096, capacity / 2) bytes at a time.
class CMemoryStream : public CStream {
 public:
  using CStream::Write;
  CMemoryStream();
  explicit CMemoryStream(size_t initialSize);
  ~CMemoryStream() override;

  bool IsEof() override;
  void Write(const uint8_t* data, size_t length) override;
  void Read(uint8_t* buffer, size_t* length) override;
  void Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  void Close() override;
  int64_t Size() override;
  int GetType() override { return stream_type_MEMORY; }

  // Drops the bytes past `size`; the next write goes at the new end.
  void Truncate(size_t size);
  // The bytes written so far (borrowed; valid until the next write or Close).
  const uint8_t* GetBuffer() const { return m_pBuffer; }
  size_t GetCapacity() const { return m_nCapacity; }

 private:
  uint8_t* m_pBuffer = nullptr;
  size_t m_nCapacity = 0;
  size_t m_nPosition = 0;
  size_t m_nSize = 0;
};

}  // namespace Scribo
