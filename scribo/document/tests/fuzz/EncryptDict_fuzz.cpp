// Reads arbitrary text as the PdfObjectXml of an existing file's Encrypt dictionary, lets the
// security handler recover a key with the cipher the dictionary names and encrypts a value. The seeds
// are files protected by qpdf (qpdf --allow-weak-crypto --empty --encrypt usr own 40 / 128
// --use-aes=y / 256 --), converted by ../encrypt_xml.py FILE usr.
#include <cstddef>
#include <cstdint>

#include "document/EncryptDict.h"
#include "tessel/File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text =
      NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(data, static_cast<long>(size));
  Scribo::CEncryptDict dict(text);
  dict.Authenticate(L"usr", dict.FileCryptMode());
  Scribo::CEncrypt* encrypt = dict.GetEncrypt();
  const uint8_t plain[20] = {'v', 'a', 'l', 'u', 'e'};
  uint8_t out[sizeof(plain) + 32];
  encrypt->SetRef(7, 0);
  encrypt->InitKey();
  encrypt->CryptBuf(plain, out, sizeof(plain));
  return 0;
}
