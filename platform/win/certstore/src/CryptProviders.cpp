// Providers, hashes and keys: what the CryptoAPI providers of the store can do, over EVP.
#include <win/wincrypt.h>

#include "CertStore_p.h"

#include <openssl/err.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace certstore {
namespace {

// What an HCRYPTPROV points to. The type decides which digests CryptCreateHash offers; the key is
// a reference of its own, so it outlives the store entry it came from.
struct CProvider {
  DWORD type = 0;
  EvpKeyPtr key;  // null for a verify-only context
};

// What an HCRYPTHASH points to. It takes data until Finish has run, and from then on only its
// value is read.
struct CHash {
  // Borrowed, not owned: CryptSignHashA reads the key through it, so the provider must be released
  // after the last signature.
  const CProvider* provider = nullptr;
  const EVP_MD* md = nullptr;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{nullptr, EVP_MD_CTX_free};
  std::vector<BYTE> value;  // set once the hash is finished
  bool finished = false;
};

// What an HCRYPTKEY points to: a public key imported for verification, independent of the provider
// passed at import.
struct CKey {
  EvpKeyPtr key;
};

// One queue serves both dialogs, so answers are used in the order of the calls, whichever dialog
// asks.
std::deque<int> g_dialogAnswers;

// The next dialog answer; a script in KEL_CERT_DIALOGS ("2,-1") is taken once it is set, so
// that a process holding its own copy of this library answers the same way.
bool NextAnswer(int& answer) {
  // The environment is consulted only when the queue has run dry, so answers set by
  // CertStoreSetDialogScript come first.
  if (g_dialogAnswers.empty()) {
    if (const char* script = std::getenv("KEL_CERT_DIALOGS")) {
      std::string text = script;
      // Removed so that the script is taken once; otherwise it would start again after its last
      // answer.
      unsetenv("KEL_CERT_DIALOGS");
      size_t start = 0;
      // "2,-1" gives 2 from the piece before the comma, then -1 from the rest, where no further
      // comma ends the loop. A piece that isn't a number counts as 0, and so does the empty piece
      // after a trailing comma.
      while (start <= text.size() && !text.empty()) {
        const size_t comma = text.find(',', start);
        g_dialogAnswers.push_back(std::atoi(text.substr(start, comma - start).c_str()));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
  }
  if (g_dialogAnswers.empty()) return false;
  answer = g_dialogAnswers.front();
  g_dialogAnswers.pop_front();
  return true;
}

// Type 1 hashes SHA-1 only; type 24 the SHA-1 and SHA-2 family; no other type exists here.
bool KnownType(DWORD type) {
  return type == PROV_RSA_FULL || type == PROV_RSA_AES;
}

// Null means that the provider type does not offer the algorithm, and CryptCreateHash fails on it.
// The digests are OpenSSL's own objects, so hashes keep the plain pointer and free nothing.
const EVP_MD* DigestOf(DWORD type, ALG_ID algorithm) {
  if (algorithm == CALG_SHA1 && KnownType(type)) return EVP_sha1();
  if (type != PROV_RSA_AES) return nullptr;
  switch (algorithm) {
    case CALG_SHA_256:
      return EVP_sha256();
    case CALG_SHA_384:
      return EVP_sha384();
    case CALG_SHA_512:
      return EVP_sha512();
    default:
      return nullptr;
  }
}

// Adds a reference because each EvpKeyPtr gives one up at the end; without it the context and the
// provider would both free the same key. Null gives an empty pointer.
EvpKeyPtr Share(EVP_PKEY* key) {
  if (key) EVP_PKEY_up_ref(key);
  return EvpKeyPtr(key);
}

// Closes the digest at most once and keeps the result, because OpenSSL can't finalise a context
// twice. Reading the value, signing and verifying all go through here, so they may follow one
// another on the same hash.
bool Finish(CHash& hash) {
  if (hash.finished) return true;
  unsigned int length = 0;
  // OpenSSL writes into a buffer large enough for any digest, which is then cut to the real
  // length: 64 bytes down to 32 for SHA-256.
  hash.value.resize(EVP_MAX_MD_SIZE);
  if (EVP_DigestFinal_ex(hash.context.get(), hash.value.data(), &length) != 1) return false;
  hash.value.resize(length);
  hash.finished = true;
  return true;
}

// Null for a missing key and for one of another kind, such as an elliptic curve key, so signing
// and verifying fail early instead of using a scheme CryptoAPI callers don't expect here.
std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> RsaContext(EVP_PKEY* key) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) context.reset();
  return context;
}

// Without a container, or with CRYPT_VERIFYCONTEXT, the provider has no key and can only hash and
// verify. The output handle is written on success alone.
BOOL Acquire(HCRYPTPROV* provider, const std::wstring* container, const std::wstring* name,
             DWORD type, DWORD flags) {
  if (!provider || !KnownType(type)) return FALSE;
  auto made = std::make_unique<CProvider>();
  made->type = type;
  if (container && !(flags & CRYPT_VERIFYCONTEXT)) {
    // A key container of the store: the entry whose side file names it (and this provider).
    std::vector<CContext*> entries = LoadStoreEntries("");
    for (CContext* entry : entries) {
      // The first match in file name order that has a key wins; a matching entry without a key
      // lets the search go on. A null or empty provider name matches any provider.
      if (!made->key && entry->hasProviderInfo && entry->container == *container &&
          (!name || name->empty() || entry->providerName == *name))
        made->key = Share(entry->key.get());
    }
    // Frees the whole list, matches included. The chosen key survives through the reference Share
    // added.
    for (CContext* entry : entries) Release(entry);
    if (!made->key) return FALSE;
  }
  *provider = reinterpret_cast<HCRYPTPROV>(made.release());
  return TRUE;
}

// Takes no null, so callers test for it first. Bytes are widened one by one, which suits ASCII
// names.
std::wstring Wide(LPCSTR text) {
  return std::wstring(text, text + std::strlen(text));
}

}  // namespace

std::wstring WideFromUtf8(const std::string& utf8) {
  std::wstring out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many bytes follow, and the mask below keeps its payload bits. C3 A9
    // has one extra byte: C3 & 1F is 3, and 3 << 6 with 29 (hex) added gives E9.
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    unsigned long code = extra == 0 ? c : c & (0x3F >> extra);
    // The bound stops a sequence cut off at the end of the text from reading past it.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += static_cast<wchar_t>(code);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace certstore

using certstore::CHash;
using certstore::CKey;
using certstore::CProvider;

BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR providerName, DWORD type,
                          DWORD flags) {
  // A null container means "no key wanted" and an empty one is looked up as a name, so the pointer
  // passed to Acquire stays null when the argument was null.
  const std::wstring wideContainer = container ? certstore::Wide(container) : std::wstring();
  const std::wstring wideName = providerName ? certstore::Wide(providerName) : std::wstring();
  return certstore::Acquire(provider, container ? &wideContainer : nullptr,
                            providerName ? &wideName : nullptr, type, flags);
}

BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName, DWORD type,
                          DWORD flags) {
  const std::wstring wideContainer = container ? container : L"";
  const std::wstring wideName = providerName ? providerName : L"";
  return certstore::Acquire(provider, container ? &wideContainer : nullptr,
                            providerName ? &wideName : nullptr, type, flags);
}

// Hashes created from this provider still point to it and must not be used for signing afterwards.
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD) {
  delete reinterpret_cast<CProvider*>(provider);
  return provider ? TRUE : FALSE;
}

// Fails for an entry without a private key, including one whose key file did not match. The new
// provider shares the key and is the caller's to release, as callerFree reports; it may outlive
// the certificate context.
BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT context, DWORD, void*,
                                       HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* provider, DWORD* keySpec,
                                       BOOL* callerFree) {
  if (!context || !provider) return FALSE;
  certstore::CContext* owner = certstore::FromContext(context);
  if (!owner->key) return FALSE;
  // The key's own provider, of the type its side file names (whatever that type can do).
  auto made = std::make_unique<CProvider>();
  made->type = owner->providerType;
  made->key = certstore::Share(owner->key.get());
  *provider = reinterpret_cast<HCRYPTPROV>(made.release());
  if (keySpec) *keySpec = AT_SIGNATURE;
  if (callerFree) *callerFree = TRUE;
  return TRUE;
}

// The hash remembers the provider it was made from, because CryptSignHashA takes no provider and
// signs with that one's key.
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY, DWORD, HCRYPTHASH* hash) {
  const auto* owner = reinterpret_cast<const CProvider*>(provider);
  if (!owner || !hash) return FALSE;
  const EVP_MD* md = certstore::DigestOf(owner->type, algorithm);
  if (!md) return FALSE;
  auto made = std::make_unique<CHash>();
  made->provider = owner;
  made->md = md;
  made->context.reset(EVP_MD_CTX_new());
  if (!made->context || EVP_DigestInit_ex(made->context.get(), md, nullptr) != 1) return FALSE;
  *hash = reinterpret_cast<HCRYPTHASH>(made.release());
  return TRUE;
}

// Refuses data once the hash is finished, as the digest context can't be continued. Null data is
// accepted only with length 0.
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD) {
  auto* owner = reinterpret_cast<CHash*>(hash);
  if (!owner || owner->finished || (!data && length)) return FALSE;
  return EVP_DigestUpdate(owner->context.get(), data, length) == 1;
}

// With null data both parameters report only the size they need and leave the hash open. Asking
// for the value finishes it.
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD) {
  auto* owner = reinterpret_cast<CHash*>(hash);
  if (!owner || !length) return FALSE;
  const DWORD size = static_cast<DWORD>(EVP_MD_get_size(owner->md));
  if (param == HP_HASHSIZE) {
    if (!data) {
      *length = sizeof(DWORD);
      return TRUE;
    }
    if (*length < sizeof(DWORD)) return FALSE;
    std::memcpy(data, &size, sizeof(DWORD));
    return TRUE;
  }
  if (param != HP_HASHVAL) return FALSE;
  if (!data) {
    *length = size;
    return TRUE;
  }
  // The length is tested first, so a buffer that is too small leaves the hash open for more data.
  if (*length < size || !certstore::Finish(*owner)) return FALSE;
  std::copy(owner->value.begin(), owner->value.end(), data);
  *length = size;
  return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
  delete reinterpret_cast<CHash*>(hash);
  return hash ? TRUE : FALSE;
}

// Signs with PKCS #1 v1.5 padding and the key of the provider behind the hash, so a verify-only
// provider fails.
BOOL CryptSignHashA(HCRYPTHASH hash, DWORD, LPCSTR, DWORD, BYTE* signature, DWORD* length) {
  auto* owner = reinterpret_cast<CHash*>(hash);
  if (!owner || !length || !owner->provider->key) return FALSE;
  EVP_PKEY* key = owner->provider->key.get();
  auto context = certstore::RsaContext(key);
  // Naming the digest makes OpenSSL put its identifier into the padded block; the verifier has to
  // set the same one.
  if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), owner->md) != 1) {
    ERR_clear_error();
    return FALSE;
  }
  // The size query gives the key's length, 256 bytes for RSA with 2048 bits, and does not finish
  // the hash.
  if (!signature) {
    *length = static_cast<DWORD>(EVP_PKEY_get_size(key));
    return TRUE;
  }
  if (!certstore::Finish(*owner)) return FALSE;
  // Goes in as the room in the caller's buffer and comes back as the bytes written; too little
  // room makes the signing call fail.
  size_t size = *length;
  if (EVP_PKEY_sign(context.get(), signature, &size, owner->value.data(), owner->value.size()) !=
      1) {
    ERR_clear_error();
    return FALSE;
  }
  std::reverse(signature, signature + size);  // CryptoAPI gives the least significant byte first
  *length = static_cast<DWORD>(size);
  return TRUE;
}

// Takes the structure MakeContext fills in a certificate's info. The provider only has to be
// present; the key doesn't depend on it.
BOOL CryptImportPublicKeyInfo(HCRYPTPROV provider, DWORD, CERT_PUBLIC_KEY_INFO* info,
                              HCRYPTKEY* key) {
  if (!provider || !info || !key || !info->Algorithm.pszObjId) return FALSE;
  // The identifier of plain RSA keys, compared as dotted text, the form in which MakeContext
  // stores it.
  if (std::strcmp(info->Algorithm.pszObjId, "1.2.840.113549.1.1.1") != 0) return FALSE;
  const unsigned char* cursor = info->PublicKey.pbData;
  certstore::EvpKeyPtr publicKey(
      d2i_PublicKey(EVP_PKEY_RSA, nullptr, &cursor, static_cast<long>(info->PublicKey.cbData)));
  ERR_clear_error();
  if (!publicKey) return FALSE;
  *key = reinterpret_cast<HCRYPTKEY>(new CKey{std::move(publicKey)});
  return TRUE;
}

// Finishes the hash, then checks the signature with the digest the hash was made with. FALSE
// stands for a wrong signature as well as for bad arguments or a key that isn't RSA.
BOOL CryptVerifySignatureA(HCRYPTHASH hash, const BYTE* signature, DWORD length, HCRYPTKEY key,
                           LPCSTR, DWORD) {
  auto* owner = reinterpret_cast<CHash*>(hash);
  const auto* publicKey = reinterpret_cast<const CKey*>(key);
  if (!owner || !publicKey || !signature || !certstore::Finish(*owner)) return FALSE;
  // Undoes the byte order CryptSignHashA produces, on a copy because the caller's bytes are const.
  std::vector<BYTE> bigEndian(signature, signature + length);
  std::reverse(bigEndian.begin(), bigEndian.end());
  auto context = certstore::RsaContext(publicKey->key.get());
  const bool valid = context && EVP_PKEY_verify_init(context.get()) == 1 &&
                     EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
                     EVP_PKEY_CTX_set_signature_md(context.get(), owner->md) == 1 &&
                     EVP_PKEY_verify(context.get(), bigEndian.data(), bigEndian.size(),
                                     owner->value.data(), owner->value.size()) == 1;
  ERR_clear_error();
  return valid ? TRUE : FALSE;
}

BOOL CryptDestroyKey(HCRYPTKEY key) {
  delete reinterpret_cast<CKey*>(key);
  return key ? TRUE : FALSE;
}

// The answer is an index into the store's sorted entries. A negative one means cancel and one past
// the end finds nothing; both give null. A returned context carries its own reference, which the
// caller frees.
PCCERT_CONTEXT CryptUIDlgSelectCertificateFromStore(HCERTSTORE store, HWND, LPCWSTR, LPCWSTR, DWORD,
                                                    DWORD, void*) {
  int answer = -1;
  // Taken before the store is looked at, so a call with a null store uses up an answer too.
  if (!certstore::NextAnswer(answer)) return nullptr;
  auto* owner = static_cast<certstore::CStore*>(store);
  if (!owner || answer < 0 || static_cast<size_t>(answer) >= owner->entries.size()) return nullptr;
  return CertDuplicateCertificateContext(&owner->entries[static_cast<size_t>(answer)]->context);
}

BOOL CryptUIDlgViewContext(DWORD, const void* context, HWND, LPCWSTR, DWORD, void*) {
  int answer = -1;
  // A null context returns before the queue is touched and uses up no answer.
  if (!context || !certstore::NextAnswer(answer)) return FALSE;
  return answer >= 0 ? TRUE : FALSE;
}

// Replaces answers still waiting. An empty list lets the next dialog read KEL_CERT_DIALOGS.
void CertStoreSetDialogScript(const std::vector<int>& answers) {
  certstore::g_dialogAnswers.assign(answers.begin(), answers.end());
}
