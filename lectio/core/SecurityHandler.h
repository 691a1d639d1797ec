// Security handlers: decide whether an encrypted PDF file can be read and with
// which file key. The standard password handler (Filter "Standard") is the only
// one; it covers revisions 2 to 6 (RC4, AES-128 and AES-256).
//
// The opener fetches the trailer's "Encrypt" dictionary, makes a handler with
// SecurityHandler::create, skips decryption when isNotEncrypted(), otherwise
// calls unlock() and on success hands permissionBits(), ownerPasswordMatched(),
// fileKeyBytes(), fileKeySize(), cipherVersion() and cipherKind() to
// XRefTable::setEncryption, then deletes the handler.
// Ownership: created with new, owned by the opener; the table is borrowed.
// Thread: the opening thread. Failure: reported through reportError at -1
// ("Incorrect password" when unlock fails); nothing throws.
#ifndef LECTIO_CORE_SECURITYHANDLER_H
#define LECTIO_CORE_SECURITYHANDLER_H

#include "core/Decrypt.h"

class GString;
class PdfObject;
class XRefTable;

class SecurityHandler {
 public:
  // A new handler for the encryption dictionary object, or null when its Filter
  // is missing or names an unknown handler (both reported). xref gives the trailer.
  static SecurityHandler* create(XRefTable* xref, PdfObject* encryptDict);

  SecurityHandler() = default;
  virtual ~SecurityHandler() = default;
  SecurityHandler(const SecurityHandler&) = delete;
  SecurityHandler& operator=(const SecurityHandler&) = delete;

  virtual bool isNotEncrypted() { return false; }
  // Credentials are opaque; passwords may be null. Owned until releaseCredentials.
  virtual void* createCredentials(const GString* ownerPassword, const GString* userPassword) = 0;
  virtual void* askCredentials() = 0;
  virtual void releaseCredentials(void* credentials) = 0;
  virtual bool tryCredentials(void* credentials) = 0;
  virtual int permissionBits() = 0;
  virtual bool ownerPasswordMatched() = 0;
  virtual const unsigned char* fileKeyBytes() = 0;
  virtual int fileKeySize() = 0;
  virtual int cipherVersion() = 0;
  virtual CipherKind cipherKind() = 0;

  // Tries the given passwords (either may be null), then up to three asked ones.
  bool unlock(const GString* ownerPassword, const GString* userPassword);
};

class StandardSecurityHandler : public SecurityHandler {
 public:
  StandardSecurityHandler(XRefTable* xref, PdfObject* encryptDict);
  ~StandardSecurityHandler() override;

  bool isNotEncrypted() override { return cipherVersion_ == -1 && revision_ == -1; }
  void* createCredentials(const GString* ownerPassword, const GString* userPassword) override;
  // No password source is installed anywhere: always none.
  void* askCredentials() override { return nullptr; }
  void releaseCredentials(void* credentials) override;
  bool tryCredentials(void* credentials) override;
  int permissionBits() override { return permissionBits_; }
  bool ownerPasswordMatched() override { return ownerPasswordMatched_; }
  const unsigned char* fileKeyBytes() override { return fileKey_; }
  int fileKeySize() override { return fileKeySize_; }
  int cipherVersion() override { return cipherVersion_; }
  CipherKind cipherKind() override { return cipherKind_; }
  int revision() const { return revision_; }
  bool isUsable() const { return usable_; }

 private:
  bool readCryptFilters(PdfObject* dict);
  bool checkLengths(const GString* o, const GString* u, PdfObject* oe, PdfObject* ue);
  void keepPasswordValues(const GString* o, const GString* u);
  void settleCipher(PdfObject* id, PdfObject* oe, PdfObject* ue);
  // One attempt with both passwords (either may be null) as they stand.
  bool tryPasswords(const GString* ownerPassword, const GString* userPassword);

  XRefTable* xref_;
  int permissionBits_ = 0;
  bool ownerPasswordMatched_ = false;
  unsigned char fileKey_[32] = {};
  int fileKeySize_ = 0;
  int cipherVersion_ = 0;
  int revision_ = 0;
  CipherKind cipherKind_ = cipherRC4;
  bool encryptMetadata_ = true;
  GString* ownerValue_ = nullptr;
  GString* userValue_ = nullptr;
  GString* ownerEncryptedKey_ = nullptr;
  GString* userEncryptedKey_ = nullptr;
  GString* fileId_ = nullptr;
  bool usable_ = false;
};

#endif  // LECTIO_CORE_SECURITYHANDLER_H
