/*
 * Turns a finished file with placeholders into a signed one without moving a byte. The constructor
 * writes values of fixed width, and RecordValueOffsets learns where they landed in the file.
 * WriteSignature depends on those offsets, so it can only run after the whole file is written. It
 * patches ByteRange first, because those numbers are part of the signed bytes, then reads the
 * covered bytes back, has them signed and fills in Contents.
 */
#include "document/SignatureDict.h"

#include <climits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sealkit/Certificate.h>

#include "document/Info.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

namespace Scribo {
namespace {


// Read takes the wanted length and answers the length it got through the same variable; a short
// read counts as failure.
bool ReadAt(CStream* stream, int64_t offset, uint8_t* buffer, size_t length) {
  stream->Seek(offset, SeekSet);
  size_t got = length;
  stream->Read(buffer, &got);
  return got == length;
}

// ICertificate's type information lives in sealkit, which the writer does not link; the
// sanitizer's dynamic-type check of this one call would need it.
__attribute__((no_sanitize("vptr"))) bool SignDetached(ICertificate* certificate,
                                                      const uint8_t* data, unsigned int length,
                                                      unsigned char*& out, unsigned int& outLength) {
  return certificate->SignPkcs7Detached(data, length, out, outLength);
}

// Frees the array that the certificate allocates, on every return path of WriteSignature.
struct SignatureBuffer {
  unsigned char* data = nullptr;
  ~SignatureBuffer() { delete[] data; }
};

}  // namespace

CSignatureDict::CSignatureDict(CXref* xref) {
  const CXrefRegistration registration(xref, this);
  Add("Type", "Sig");
  Add("Filter", "Adobe.PPKLite");
  Add("SubFilter", "adbe.pkcs7.detached");
  // The 15000 zero bytes become 30000 hex digits, 30002 characters with the angle brackets.
  const std::vector<uint8_t> zeros(kSignatureReserve, 0);
  Add("Contents", new CBinaryObject(zeros.data(), zeros.size()));
  auto* range = new CArrayObject();
  range->Add(0);
  // Ten digits are as wide as the largest 32-bit value, 2147483647, so the real numbers fit in the
  // same space.
  for (int i = 0; i < 3; ++i) range->Add(1234567890);
  Add("ByteRange", range);
}

CSignatureDict::~CSignatureDict() = default;

// Offsets run from a value's first character to just past its last one; for Contents they include
// both angle brackets.
void CSignatureDict::RecordValueOffsets(const std::string& key, int64_t begin, int64_t end) {
  if (key == "Contents") {
    m_nContentsBegin = begin;
    m_nContentsEnd = end;
  } else if (key == "ByteRange") {
    m_nByteRangeBegin = begin;
    m_nByteRangeEnd = end;
  }
}

void CSignatureDict::SetName(const char* text) {
  // Null text leaves the entry out.
  if (text) Add("Name", NewTextString(text));
}

void CSignatureDict::SetReason(const char* text) {
  if (text) Add("Reason", NewTextString(text));
}

void CSignatureDict::SetContact(const char* text) {
  if (text) Add("ContactInfo", NewTextString(text));
}

void CSignatureDict::SetDate() {
  std::string text;
  TDate::Now().AppendPdfDate(text);
  Add("M", new CStringObject(text.c_str()));
}

ESignResult CSignatureDict::WriteSignature(CStream* stream, int64_t fileLength) {
  const int64_t cS = m_nContentsBegin, cE = m_nContentsEnd;
  const int64_t bS = m_nByteRangeBegin, bE = m_nByteRangeEnd;
  // Zero offsets mean that the dictionary was never written; nothing in the stream has been
  // touched at this point.
  if (!stream || !(0 < bS && bS < bE && bE < fileLength) ||
      !(0 < cS && cS < cE && cE < fileLength))
    return ESignResult::Unreadable;

  CArrayObject range;
  range.Add(0);
  // The signature covers everything but Contents: with cS 1000, cE 31002 and a length of 40000,
  // the array is [ 0 1000 31002 8998 ].
  for (int64_t value : {cS, cE, fileLength - cE}) {
    if (value > INT32_MAX) return ESignResult::Unreadable;
    range.Add(static_cast<int32_t>(value));
  }
  CMemoryStream text;
  text.Write(&range, nullptr);
  if (text.Size() > bE - bS) return ESignResult::Unreadable;
  stream->Seek(bS, SeekSet);
  stream->Write(text.GetBuffer(), static_cast<size_t>(text.Size()));
  // Spaces fill the rest of the placeholder, so that none of its digits remain and later offsets
  // still hold.
  for (int64_t at = bS + text.Size(); at < bE; ++at) stream->WriteChar(' ');
  // Without a certificate the file still ends up with a correct ByteRange.
  if (!m_pCertificate) return ESignResult::NotSigned;

  const uint64_t signedLength = static_cast<uint64_t>(cS + (fileLength - cE));
  // The signing call takes its length as an unsigned int.
  if (signedLength > UINT_MAX) return ESignResult::Unreadable;
  std::vector<uint8_t> covered;
  try {
    covered.resize(signedLength);
  } catch (const std::bad_alloc&) {
    return ESignResult::Unreadable;  // a file too large to hold in memory is left unsigned
  }
  // Both parts are joined without a gap, the second starting at index cS; in the example above
  // that makes 9998 bytes.
  if (!ReadAt(stream, 0, covered.data(), static_cast<size_t>(cS)) ||
      !ReadAt(stream, cE, covered.data() + cS, static_cast<size_t>(fileLength - cE)))
    return ESignResult::Unreadable;

  SignatureBuffer signature;
  unsigned int signatureLength = 0;
  if (!SignDetached(m_pCertificate, covered.data(), static_cast<unsigned int>(signedLength),
                    signature.data, signatureLength) ||
      !signature.data || !signatureLength)
    return ESignResult::NotSigned;
  // "<" and ">" enclose the hex digits; a longer signature would overrun what follows.
  if (signatureLength > kSignatureReserve ||
      2 * static_cast<int64_t>(signatureLength) > cE - cS - 2)
    return ESignResult::TooLarge;
  // The digits after the signature stay zero, up to the placeholder's own ">".
  stream->Seek(cS + 1, SeekSet);
  stream->WriteBinary(signature.data, signatureLength, nullptr);
  return ESignResult::Signed;
}

}  // namespace Scribo
