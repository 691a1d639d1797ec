// Signing OOXML packages (.docx, .xlsx, .pptx): adds one XML digital signature to a package
// that is unpacked in a folder or held in memory as a zip archive.
//
// Ownership: the caller keeps the certificate, which must not be null and must outlive the
// signer. Threads: one signer belongs to one thread at a time. Errors: nothing throws.
// The package is changed only when the certificate produced a signature; a certificate that
// cannot sign leaves it as it was and Sign answers 1.
#pragma once

#include <sealkit/Export.h>

#include <string>

class ICertificate;
class COOXMLSignerImpl;

class SEALKIT_EXPORT COOXMLSigner {
 public:
  // Over an unpacked package in a folder on disk; the signing time is taken now.
  COOXMLSigner(const std::wstring& folder, ICertificate* certificate);
  // Over the bytes of a zip archive, which are read in place, not copied: they must stay valid
  // and unchanged until the signer is destroyed.
  COOXMLSigner(const unsigned char* data, unsigned int length, ICertificate* certificate);
  // Over a zip archive file, read in place as parts are needed: it must not change until the
  // signer is destroyed. Sign writes the signed archive into `signedFile` in one step (a
  // temporary file beside it, renamed over it when whole; it may be `file` itself), so that
  // neither archive is held in memory. On result 1 `signedFile` is as it was.
  COOXMLSigner(const std::wstring& file, const std::wstring& signedFile, ICertificate* certificate);
  ~COOXMLSigner();
  COOXMLSigner(const COOXMLSigner&) = delete;
  COOXMLSigner& operator=(const COOXMLSigner&) = delete;

  // The signature line's setup id.
  void SetGuid(const std::wstring& setupId);
  // The signature line's images: a data URI ("data:image/png;base64,...") or the path of a
  // part inside the package (never a file outside it), or the image's bytes. An image that
  // cannot be read counts as none; without a valid image no images are written.
  void SetImageValid(const std::wstring& image);
  void SetImageValid(const unsigned char* data, unsigned int length);
  void SetImageInvalid(const std::wstring& image);
  void SetImageInvalid(const unsigned char* data, unsigned int length);

  // Signs once. A package changed in place (a folder, or a file signed into itself or into
  // another existing file) is locked from the first read to the last write with the lock every
  // instance of our programs takes (the Windows layer's sharing lock), so that two signings of
  // one package take turns: Sign waits up to 10 s for another at work. 0 signed; 1 the
  // certificate produced no signature value (package unchanged), the package could not be
  // locked (another holder past the wait, a target that cannot be opened for writing: it is
  // unchanged), the archive could not be read as one (a missing file, bytes that are no zip),
  // or the signed archive could not be saved (no bytes come back). Calling it again over an archive
  // answers 1 and changes nothing: the archive was handed over by the first call.
  int Sign();
  // The same; for a package in memory the new archive comes back in `data` and `length`
  // (new[], the caller frees it with delete[]). For a folder, a file, and on result 1, both
  // stay as the caller set them.
  int Sign(unsigned char*& data, unsigned int& length);

 private:
  COOXMLSignerImpl* m_internal;
};
