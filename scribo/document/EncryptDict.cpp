/*
 * Moves values between the PDF Encrypt dictionary and the CEncrypt handler it owns, in both
 * directions. For a file being edited, the XML constructor fills the dictionary and TakeFileValues
 * loads the handler from it; FileCryptMode reads off the cipher, and Authenticate tries a password
 * against the loaded values. For a new document SetPasswords has to come before Prepare, which
 * makes the keys and writes the finished entries back. Both password paths go through
 * PreparePassword, so saving and opening cut a long password alike.
 */
#include "document/EncryptDict.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <charmorph/Charmorph.h>
#include <charmorph/PdfDocEncoding.h>
#include <tessel/StringExt.h>

#include "document/FileId.h"
#include "document/Info.h"
#include "objects/Crypto_p.h"
#include "objects/Xref.h"
#include "xml/ObjectFromXml.h"

namespace Scribo {
namespace {

std::string PreparePassword(const std::wstring& password) {
  std::string prepared;
  if (!NSCharmorph::CCharmorph::SASLprepToUtf8(password, prepared))
    prepared = NSStringExt::WideToUtf8(password);
  // The limit counts bytes, not characters: 64 two-byte letters make 128 bytes, so the last letter
  // keeps only its first byte.
  if (prepared.size() > 127) prepared.resize(127);
  return prepared;
}

// An empty result means missing or not a number, which callers can tell apart from a stored 0.
std::optional<int32_t> IntegerOf(CObjectBase* value) {
  if (!value || value->GetType() != object_type_NUMBER) return std::nullopt;
  return static_cast<CNumberObject*>(value)->Get();
}

// The byte entries of the dictionary and the handler's fields; ID only comes from a file.
const struct {
  // One table serves both directions: TakeFileValues reads each key into its handler slot, and
  // Prepare writes the slots back, leaving out ID.
  const char* key;
  CEncrypt::EValue value;
} kByteEntries[] = {{"O", CEncrypt::ValueO},   {"U", CEncrypt::ValueU},
                    {"OE", CEncrypt::ValueOE}, {"UE", CEncrypt::ValueUE},
                    {"Perms", CEncrypt::ValuePerms}, {"ID", CEncrypt::ValueFileId}};

// O, U and the rest arrive as hex strings or as literal strings, as the file had them.
bool BytesOf(CObjectBase* value, const uint8_t** data, size_t* length) {
  if (!value) return false;
  if (value->GetType() == object_type_BINARY) {
    auto* binary = static_cast<CBinaryObject*>(value);
    *data = binary->GetValue();
    *length = binary->GetLength();
    return true;
  }
  if (value->GetType() == object_type_STRING) {
    auto* string = static_cast<CStringObject*>(value);
    *data = string->GetString();
    *length = string->GetLength();
    return true;
  }
  return false;
}

}  // namespace

CEncryptDict::CEncryptDict(CXref* xref) : m_pEncrypt(std::make_unique<CEncrypt>()) {
  const CXrefRegistration registration(xref, this);
}

CEncryptDict::CEncryptDict(const std::wstring& xml) : m_pEncrypt(std::make_unique<CEncrypt>()) {
  ReadObjectFromXml(this, xml);
  TakeFileValues();
}

CEncryptDict::~CEncryptDict() = default;

void CEncryptDict::TakeFileValues() {
  for (const auto& entry : kByteEntries) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    if (BytesOf(Get(entry.key), &data, &length)) m_pEncrypt->SetValue(entry.value, data, length);
  }
  // Has to follow the loop, which reads ID through the same table.
  Remove("ID");
  // Starts from the handler's own version, so a missing V or R keeps that value; v also decides
  // the default key length below.
  int v = m_pEncrypt->GetV(), r = m_pEncrypt->GetR();
  if (auto value = IntegerOf(Get("V"))) v = *value;
  if (auto value = IntegerOf(Get("R"))) r = *value;
  m_pEncrypt->SetVersion(v, r);
  if (auto value = IntegerOf(Get("P"))) m_pEncrypt->SetPermissions(*value);
  // Without Length the key length follows from V: 40 bits for V 1 and 2, 128 for V 4.
  if (auto value = IntegerOf(Get("Length")))
    m_pEncrypt->SetKeyLength(*value);
  else
    m_pEncrypt->SetKeyLength(v <= 2 ? 40 : v == 4 ? 128 : 256);
  CObjectBase* metadata = Get("EncryptMetadata");
  if (metadata && metadata->GetType() == object_type_BOOLEAN)
    m_pEncrypt->SetEncryptMetadata(static_cast<CBoolObject*>(metadata)->Get());
}

ECryptMode CEncryptDict::FileCryptMode() const {
  const int v = m_pEncrypt->GetV();
  if (v >= 5) return CryptAES256;
  if (v < 4) return CryptRC4;
  // V 4: the method of the standard crypt filter that StmF names.
  CObjectBase* filters = Get("CF");
  CObjectBase* stmf = Get("StmF");
  if (filters && filters->GetType() == object_type_DICT && stmf &&
      stmf->GetType() == object_type_NAME) {
    // Two lookups: with StmF /StdCF, the filter is CF's StdCF entry, and its CFM decides. AESV2
    // gives AES-128; a missing filter or another method falls through to RC4.
    CObjectBase* filter = static_cast<CDictObject*>(filters)->Get(static_cast<CNameObject*>(stmf)->Get());
    CObjectBase* method = filter && filter->GetType() == object_type_DICT
                              ? static_cast<CDictObject*>(filter)->Get("CFM")
                              : nullptr;
    if (method && method->GetType() == object_type_NAME &&
        std::strcmp(static_cast<CNameObject*>(method)->Get(), "AESV2") == 0)
      return CryptAES128;
  }
  return CryptRC4;
}

void CEncryptDict::SetPasswords(const std::wstring& owner, const std::wstring& user) {
  std::string preparedOwner = PreparePassword(owner);
  std::string preparedUser = PreparePassword(user);
  m_pEncrypt->SetPasswords(preparedOwner, preparedUser);
  NSCrypto::Wipe(preparedOwner.data(), preparedOwner.size());
  NSCrypto::Wipe(preparedUser.data(), preparedUser.size());
}

bool CEncryptDict::Authenticate(const std::wstring& password, ECryptMode mode) {
  std::vector<std::string> forms;
  const int r = m_pEncrypt->GetR();
  std::string form;
  if (r >= 2 && r <= 4) {
    if (NSCharmorph::ToPdfDocEncoding(password, form)) forms.push_back(form);
    forms.push_back(NSStringExt::WideToUtf8(password));
  }
  forms.push_back(PreparePassword(password));
  bool ok = false;
  for (size_t i = 0; i < forms.size() && !ok; ++i) {
    // The forms often coincide: a plain ASCII password such as "abc" gives three equal strings and
    // is tried once.
    if (i > 0 && forms[i] == forms[i - 1]) continue;
    // The same text goes in as owner and as user password, since the caller does not say which it
    // is. The loop stops at the first success, so the handler keeps the form that opened the file.
    m_pEncrypt->SetPasswords(forms[i], forms[i]);
    ok = m_pEncrypt->AuthenticateOwnerPassword(mode);
  }
  for (std::string& tried : forms) NSCrypto::Wipe(tried.data(), tried.size());
  NSCrypto::Wipe(form.data(), form.size());
  return ok;
}

bool CEncryptDict::Prepare(CInfoDict* info, CXref* xref) {
  uint8_t id[16];
  if (!CreateFileId(info, xref, id)) return false;
  m_pEncrypt->SetValue(CEncrypt::ValueFileId, id, sizeof(id));
  // The identifier and keys come first, so a failure returns before any entry is added to the
  // dictionary.
  if (!m_pEncrypt->MakePermsKey() || !m_pEncrypt->MakeUserKey() || !m_pEncrypt->MakeOwnerKey())
    return false;

  Add("Filter", "Standard");
  Add("V", 5);
  Add("Length", 256);
  Add("R", 6);
  Add("P", m_pEncrypt->GetPermissions());
  auto* standard = new CDictObject();
  standard->Add("CFM", "AESV3");
  standard->Add("AuthEvent", "DocOpen");
  // Counted in bytes here, while the dictionary's own Length above is in bits: 32 * 8 = 256.
  standard->Add("Length", 32);
  auto* filters = new CDictObject();
  filters->Add("StdCF", standard);
  Add("CF", filters);
  Add("StmF", "StdCF");
  Add("StrF", "StdCF");
  for (const auto& entry : kByteEntries) {
    // The identifier belongs to the file's trailer, not to this dictionary.
    if (entry.value == CEncrypt::ValueFileId) continue;
    Add(entry.key, new CBinaryObject(m_pEncrypt->GetValue(entry.value),
                                     CEncrypt::ValueLength(entry.value)));
  }
  return true;
}

}  // namespace Scribo
