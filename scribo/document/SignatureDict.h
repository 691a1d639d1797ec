// The value of a signature field: a signature dictionary written with fixed-size
// placeholders for ByteRange and Contents. After the file (or the update that carries it)
// is complete, WriteSignature patches the real byte ranges in, has the certificate make a
// detached PKCS#7 signature of the covered bytes and writes it into Contents. The file's
// length never changes.
//
// Owner: registered in the section given to the constructor; the certificate is borrowed
// and must outlive WriteSignature. Thread: one at a time.
// Failure: nothing throws; WriteSignature answers what happened.
#pragma once

#include <cstdint>

#include "objects/Objects.h"

class ICertificate;

namespace Scribo {

class CStream;
class CXref;

// Bytes reserved in Contents for the signature (written as twice as many hex digits). A
// signature that does not fit is refused, never written over the bytes that follow.
constexpr size_t kSignatureReserve = 15000;

enum class ESignResult {
  Signed,
  NotSigned,  // no certificate, or the certificate made no signature: Contents stays zero
  Unreadable,  // offsets missing or the signed bytes could not be read back
  TooLarge,    // the signature is longer than kSignatureReserve
};

class CSignatureDict : public CDictObject {
 public:
  // Type, Filter, SubFilter, the zero Contents and the placeholder ByteRange.
  explicit CSignatureDict(CXref* xref);
  ~CSignatureDict() override;
  int GetDictType() const override { return dict_type_SIGNATURE; }
  void RecordValueOffsets(const std::string& key, int64_t begin, int64_t end) override;

  // Name, Reason and ContactInfo from UTF-8 (written as UTF-16BE with its mark unless ASCII).
  void SetName(const char* text);
  void SetReason(const char* text);
  void SetContact(const char* text);
  // M: the current UTC time as D:YYYYMMDDHHmmSS+00'00'.
  void SetDate();
  void SetCertificate(ICertificate* certificate) { m_pCertificate = certificate; }
  bool HasCertificate() const { return m_pCertificate != nullptr; }

  // `stream` is the written file open for reading and writing; `fileLength` its length.
  ESignResult WriteSignature(CStream* stream, int64_t fileLength);

 private:
  ICertificate* m_pCertificate = nullptr;
  int64_t m_nContentsBegin = 0, m_nContentsEnd = 0;
  int64_t m_nByteRangeBegin = 0, m_nByteRangeEnd = 0;
};

}  // namespace Scribo
