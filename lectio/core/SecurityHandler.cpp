/*
 * Reads the encryption dictionary of a document and checks passwords against it. create makes a
 * handler for the "Standard" filter only; its constructor reads the parameters, lets
 * readCryptFilters override them, checks lengths and ends in settleCipher, which marks the handler
 * usable. unlock then drives the password attempts through createCredentials, tryCredentials,
 * askCredentials and releaseCredentials, passing the passwords along as an opaque pointer.
 */
#include "core/SecurityHandler.h"

#include <cstring>
#include <memory>
#include <string>

#include <charmorph/PdfDocEncoding.h>

#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/XRefTable.h"

namespace {

// Made by createCredentials and released, with both strings, by releaseCredentials. Either
// password may be null.
struct PasswordPair {
  GString* ownerPassword;
  GString* userPassword;
};

// Lookups that free their objects on every path.
class Entries {
 public:
  explicit Entries(PdfDict* dict) : dict_(dict) {}
  ~Entries() {
    for (PdfObject& object : held_) object.free();
  }
  Entries(const Entries&) = delete;
  Entries& operator=(const Entries&) = delete;
  PdfObject* get(const char* key) {
    // With no dictionary the result is a null object, so callers test the type without first
    // checking that the dictionary exists.
    held_[used_].initNull();
    if (dict_) dict_->lookup(key, &held_[used_]);
    return &held_[used_++];
  }

 private:
  PdfDict* dict_;
  // A fixed array keeps pointers from earlier get calls valid while later ones are made. It allows
  // 16 lookups per instance; the handler's constructor, the largest user here, makes 8.
  PdfObject held_[16];
  int used_ = 0;
};

// Appends zero bytes up to the given length; a longer value is copied uncut. The caller owns the
// copy.
GString* padded(const GString* value, int to) {
  GString* copy = value->copy();
  while (copy->length() < to) copy->append('\0');
  return copy;
}

}  // namespace

SecurityHandler* SecurityHandler::create(XRefTable* xref, PdfObject* encryptDict) {
  PdfObject filter;
  if (encryptDict->isDict())
    encryptDict->getDict()->lookup("Filter", &filter);
  else
    filter.initNull();
  SecurityHandler* handler = nullptr;
  if (!filter.isName())
    reportError(errSyntaxError, -1, "Missing or invalid 'Filter' entry in encryption dictionary");
  else if (strcmp(filter.getName(), "Standard"))
    reportError(errSyntaxError, -1, "Couldn't find the '{0:s}' security handler", filter.getName());
  else
    handler = new StandardSecurityHandler(xref, encryptDict);
  filter.free();
  return handler;
}

bool SecurityHandler::unlock(const GString* ownerPassword, const GString* userPassword) {
  // With no password given, the first try runs with a null pair, so a file that needs none can
  // open without a prompt.
  void* pair =
      ownerPassword || userPassword ? createCredentials(ownerPassword, userPassword) : nullptr;
  bool ok = tryCredentials(pair);
  if (pair) releaseCredentials(pair);
  // Up to three prompts follow, so there are at most four attempts in all; a null pair from
  // askCredentials ends them early.
  for (int attempt = 0; !ok && attempt < 3; ++attempt) {
    pair = askCredentials();
    if (!pair) break;
    ok = tryCredentials(pair);
    releaseCredentials(pair);
  }
  if (!ok) reportError(errCommandLine, -1, "Incorrect password");
  return ok;
}

StandardSecurityHandler::StandardSecurityHandler(XRefTable* xref, PdfObject* encryptDict)
    : xref_(xref) {
  Entries e(encryptDict->isDict() ? encryptDict->getDict() : nullptr);
  PdfObject* v = e.get("V");
  PdfObject* r = e.get("R");
  PdfObject* length = e.get("Length");
  PdfObject* o = e.get("O");
  PdfObject* u = e.get("U");
  PdfObject* oe = e.get("OE");
  PdfObject* ue = e.get("UE");
  PdfObject* p = e.get("P");
  PdfObject* trailer = xref_ ? xref_->getTrailerDict() : nullptr;
  Entries t(trailer && trailer->isDict() ? trailer->getDict() : nullptr);
  PdfObject* id = t.get("ID");
  // Optional entries are not tested here: Length has a default, and OE and UE matter only to
  // revisions 5 and 6, where checkLengths tests them.
  if (!v->isInt() || !r->isInt() || !p->isInt() || !o->isString() || !u->isString()) {
    reportError(errSyntaxError, -1, "Invalid encryption parameters");
    return;
  }
  cipherVersion_ = v->getInt();
  revision_ = r->getInt();
  // Length is in bits: 128 gives 16 bytes. Revision 2 or a missing Length means 5 bytes, that is
  // 40 bits.
  fileKeySize_ = revision_ == 2 || !length->isInt() ? 5 : length->getInt() / 8;
  if ((v->getInt() == 4 || v->getInt() == 5) && r->getInt() >= 4 && r->getInt() <= 6) {
    if (!readCryptFilters(encryptDict)) return;  // Identity: read as not encrypted
  }
  // Runs after readCryptFilters because that may change revision_, which decides the rules
  // applied.
  if (!checkLengths(o->getString(), u->getString(), oe, ue)) return;
  permissionBits_ = p->getInt();
  keepPasswordValues(o->getString(), u->getString());
  settleCipher(id, oe, ue);
}

// Revisions up to 4 pad the O and U values to 32 bytes; later ones keep them whole.
void StandardSecurityHandler::keepPasswordValues(const GString* o, const GString* u) {
  if (revision_ <= 4) {
    ownerValue_ = padded(o, 32);
    userValue_ = padded(u, 32);
  } else {
    ownerValue_ = o->copy();
    userValue_ = u->copy();
  }
}

// The key size and file identifier the cipher works with; a version and revision this
// handler does not know leave it unusable.
void StandardSecurityHandler::settleCipher(PdfObject* id, PdfObject* oe, PdfObject* ue) {
  if ((cipherVersion_ == 1 || cipherVersion_ == 2) && (revision_ == 2 || revision_ == 3)) {
    PdfObject first;
    first.initNull();
    if (id->isArray()) id->getArray()->get(0, &first);
    // The identifier is copied because first is freed below; without one, fileId_ still gets a
    // string object.
    fileId_ = first.isString() ? first.getString()->copy() : new GString();
    first.free();
    // A Length of 256 gives 32 bytes, too long for this branch, and becomes 16.
    if (fileKeySize_ < 1 || fileKeySize_ > 16) fileKeySize_ = 16;
    usable_ = true;
  } else if (cipherVersion_ == 5 && (revision_ == 5 || revision_ == 6)) {
    fileId_ = new GString();
    // checkLengths has already made sure that both are strings for these revisions.
    ownerEncryptedKey_ = oe->getString()->copy();
    userEncryptedKey_ = ue->getString()->copy();
    if (cipherKind_ == cipherAES256 || fileKeySize_ < 1 || fileKeySize_ > 32) fileKeySize_ = 32;
    usable_ = true;
  } else {
    reportError(errUnimplemented, -1,
                "Unsupported version/revision ({0:d}/{1:d}) of Standard security handler",
                cipherVersion_, revision_);
  }
}

bool StandardSecurityHandler::readCryptFilters(PdfObject* encryptDict) {
  Entries e(encryptDict->getDict());
  PdfObject* cf = e.get("CF");
  PdfObject* stmF = e.get("StmF");
  PdfObject* strF = e.get("StrF");
  // One cipher serves both streams and strings, so the filter is read only when both names agree;
  // otherwise the values from the encryption dictionary stay.
  if (cf->isDict() && stmF->isName() && strF->isName() &&
      !strcmp(stmF->getName(), strF->getName())) {
    if (!strcmp(stmF->getName(), "Identity")) {
      cipherVersion_ = revision_ = -1;
      return false;
    }
    Entries filters(cf->getDict());
    PdfObject* filter = filters.get(stmF->getName());
    Entries f(filter->isDict() ? filter->getDict() : nullptr);
    PdfObject* method = f.get("CFM");
    if (method->isName()) {
      const char* m = method->getName();
      const bool known = !strcmp(m, "V2") || !strcmp(m, "AESV2") || !strcmp(m, "AESV3");
      PdfObject* filterLength = f.get("Length");
      // This Length is taken as bytes, unlike the top-level one, and must be stored before the
      // AESV3 tests below: a key size of 16 there selects the AES-128 setup, other sizes AES-256.
      if (known && filterLength->isInt()) fileKeySize_ = filterLength->getInt();
      if (!strcmp(m, "V2")) {
        // Crypt filters are reduced to a version and revision that settleCipher knows: 4/4 with V2
        // goes on as 2/3.
        cipherVersion_ = 2;
        revision_ = 3;
      } else if (!strcmp(m, "AESV2") || (!strcmp(m, "AESV3") && fileKeySize_ == 16)) {
        cipherVersion_ = 2;
        revision_ = 3;
        cipherKind_ = cipherAES128;
      } else if (!strcmp(m, "AESV3")) {
        cipherVersion_ = 5;
        // An AESV3 file marked revision 4 is handled as 6 and must then pass the stricter length
        // checks.
        if (revision_ != 5 && revision_ != 6) revision_ = 6;
        cipherKind_ = cipherAES256;
      }
    }
  }
  PdfObject* encryptMetadata = e.get("EncryptMetadata");
  if (encryptMetadata->isBool()) encryptMetadata_ = encryptMetadata->getBool();
  return true;
}

bool StandardSecurityHandler::checkLengths(const GString* o, const GString* u, PdfObject* oe,
                                           PdfObject* ue) {
  if (revision_ <= 4) {
    // A wrong length is reported but accepted here; keepPasswordValues pads short values.
    if (o->length() != 32 || u->length() != 32)
      reportError(errSyntaxError, -1, "Invalid encryption key length");
    return true;
  }
  if (revision_ == 5 || revision_ == 6) {
    if (o->length() < 48 || u->length() < 48 || !oe->isString() ||
        oe->getString()->length() != 32 || !ue->isString() || ue->getString()->length() != 32) {
      reportError(errSyntaxError, -1, "Invalid encryption key length");
      return false;
    }
  }
  return true;
}

StandardSecurityHandler::~StandardSecurityHandler() {
  delete ownerValue_;
  delete userValue_;
  delete ownerEncryptedKey_;
  delete userEncryptedKey_;
  delete fileId_;
}

void* StandardSecurityHandler::createCredentials(const GString* ownerPassword,
                                                 const GString* userPassword) {
  return new PasswordPair{ownerPassword ? ownerPassword->copy() : nullptr,
                          userPassword ? userPassword->copy() : nullptr};
}

void StandardSecurityHandler::releaseCredentials(void* credentials) {
  auto* pair = static_cast<PasswordPair*>(credentials);
  if (!pair) return;
  delete pair->ownerPassword;
  delete pair->userPassword;
  delete pair;
}

namespace {

// The UTF-8 password in PDFDocEncoding, or null when it is not UTF-8 or has a character
// without a code there.
std::unique_ptr<GString> pdfDocPassword(const GString* password) {
  if (!password) return nullptr;
  std::string encoded;
  if (!NSCharmorph::Utf8ToPdfDocEncoding(std::string(password->cstr(), password->length()),
                                         encoded))
    return nullptr;
  return std::make_unique<GString>(encoded.data(), static_cast<int>(encoded.size()));
}

}  // namespace

bool StandardSecurityHandler::tryPasswords(const GString* ownerPassword,
                                           const GString* userPassword) {
  return deriveFileKey(cipherVersion_, revision_, fileKeySize_, ownerValue_, userValue_,
                       ownerEncryptedKey_, userEncryptedKey_, permissionBits_, fileId_,
                       ownerPassword, userPassword, fileKey_, encryptMetadata_,
                       &ownerPasswordMatched_);
}

// Passwords arrive in UTF-8. Revisions 2 to 4 hash them in PDFDocEncoding; the bytes as
// given are tried first, for files whose producer hashed them unconverted.
bool StandardSecurityHandler::tryCredentials(void* credentials) {
  if (!usable_) return false;
  auto* pair = static_cast<PasswordPair*>(credentials);
  const GString* owner = pair ? pair->ownerPassword : nullptr;
  const GString* user = pair ? pair->userPassword : nullptr;
  bool ok = tryPasswords(owner, user);
  // revision_ may have been rewritten by readCryptFilters: an AESV2 file of revision 4 arrives
  // here as 3.
  if (!ok && revision_ >= 2 && revision_ <= 4) {
    const std::unique_ptr<GString> pdfDocOwner = pdfDocPassword(owner);
    const std::unique_ptr<GString> pdfDocUser = pdfDocPassword(user);
    // A password that cannot be converted goes in again as given; when neither converts, a retry
    // would only repeat the first attempt.
    if (pdfDocOwner || pdfDocUser)
      ok = tryPasswords(pdfDocOwner ? pdfDocOwner.get() : owner,
                        pdfDocUser ? pdfDocUser.get() : user);
  }
  // tryPasswords hands out this flag's address, so it is cleared here to keep a failed attempt
  // from leaving it set.
  if (!ok) ownerPasswordMatched_ = false;
  return ok;
}
