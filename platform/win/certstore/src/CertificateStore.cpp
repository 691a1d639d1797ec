// The "MY" store as a folder, certificate contexts and their properties.
#include <win/wincrypt.h>

#include "CertStore_p.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <dirent.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace certstore {
namespace {

// The folder set through CertStoreSetFolder. It takes precedence over KEL_CERT_STORE, and
// LoadStoreEntries reads it on each call, so a change shows in the next load and not in stores
// already open.
std::string g_folder;

// Gives an empty string both for a file that can't be opened and for one without content, so
// callers treat a missing key or side file like an empty one.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return in ? out.str() : std::string();
}

std::wstring Widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // names and side files are ASCII
}

// Division and remainder rounded towards minus infinity, for counts before 1601 (negative).
long long FloorDivide(long long value, long long by) {
  // Adding one before negating makes exact multiples come out right and keeps the smallest long
  // long from overflowing: -10000 by 10000 gives -(9999 / 10000) - 1 = -1, and -10001 gives -2.
  return value >= 0 ? value / by : -((-(value + 1)) / by) - 1;
}
// The result lies in 0 to by - 1 for negative values too: -1 modulo 7 is -1 - (-1 * 7) = 6.
long long FloorModulo(long long value, long long by) {
  return value - FloorDivide(value, by) * by;
}

// 100-ns intervals since 1601-01-01 as FILETIME keeps them; a date before 1601 (X.509 takes
// years from 0) as a negative count in two's complement, which FileTimeToSystemTime reads back.
FILETIME ToFileTime(const ASN1_TIME* time) {
  // The date is turned into days since 1970 by arithmetic alone, so neither the local time zone
  // nor the range of time_t has a say. 2020-03-01 gives day 18322, and with the seconds from 1601
  // to 1970 added, 132274944000000000 ticks.
  struct tm parts = {};
  ASN1_TIME_to_tm(time, &parts);
  const long long days = [&] {
    long long y = parts.tm_year + 1900, m = parts.tm_mon + 1, d = parts.tm_mday;
    // Years run from March to February here, which puts the leap day last and lets one formula
    // give the day of the year. January and February therefore count to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days. The shift by 399 rounds negative years down, so that yoe
    // stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Days since 1 March, from month lengths that follow a 153-day pattern every five months: 1
    // March gives 0, and 1 April gives (153 * 1 + 2) / 5 = 31.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;  // days since 1970
  }();
  const long long seconds = days * 86400 + parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
  const unsigned long long ticks =
      static_cast<unsigned long long>(seconds + 11644473600LL) * 10000000ULL;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Lines have the form key=value and are split at the first equals sign, so a value may hold
// further ones. Nothing is trimmed, lines without an equals sign and unknown keys are passed over,
// and a repeated key keeps its last value.
void ReadSideFile(const std::string& path, CContext& context) {
  std::istringstream lines(ReadAll(path));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "container") context.container = Widen(value);
    if (key == "provider") context.providerName = Widen(value);
    if (key == "type") context.providerType = static_cast<DWORD>(std::atoi(value.c_str()));
  }
  // Set whatever keys were found, so a side file without a usable line still gives the entry
  // provider information, with the fields left as they were.
  context.hasProviderInfo = true;
}

}  // namespace

// Takes over the certificate and key and returns a context the caller must give back through
// Release, or null if the certificate can't be encoded. The structures handed out hold pointers
// into the strings and vectors of this same object, so those must not be resized or replaced once
// info is filled.
CContext* MakeContext(X509Ptr certificate, EvpKeyPtr key) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate.get(), &der);
  if (length <= 0) return nullptr;
  auto* context = new CContext();
  // i2d_X509 allocated the buffer because der was null; the bytes are copied so that it can be
  // freed at once.
  context->encoded.assign(der, der + length);
  OPENSSL_free(der);
  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate.get());
  // The DER content octets, as the store keeps them: a leading zero keeps a set top bit
  // positive.
  if (serial->length > 0 && (serial->data[0] & 0x80)) context->serial.push_back(0);
  context->serial.insert(context->serial.end(), serial->data, serial->data + serial->length);
  // CryptoAPI integers have the least significant byte first. Serial 255 is FF, becomes 00 FF with
  // the sign byte and ends as FF 00; serial 256 goes from 01 00 to 00 01.
  std::reverse(context->serial.begin(), context->serial.end());
  char oid[128] = {};
  // The last argument asks for the dotted number instead of a name. The buffer is used again for
  // the key algorithm, so the text is copied out first.
  OBJ_obj2txt(oid, sizeof(oid), OBJ_nid2obj(X509_get_signature_nid(certificate.get())), 1);
  context->signatureOid = oid;
  X509_PUBKEY* publicKey = X509_get_X509_PUBKEY(certificate.get());
  ASN1_OBJECT* keyAlgorithm = nullptr;
  const unsigned char* keyBits = nullptr;
  int keyLength = 0;
  // The returned pointers belong to the certificate. The key bits are the inner public key without
  // the algorithm around it, the form CryptImportPublicKeyInfo parses for RSA.
  X509_PUBKEY_get0_param(&keyAlgorithm, &keyBits, &keyLength, nullptr, publicKey);
  OBJ_obj2txt(oid, sizeof(oid), keyAlgorithm, 1);
  context->keyOid = oid;
  context->keyBits.assign(keyBits, keyBits + keyLength);

  CERT_INFO& info = context->info;
  // Both sides count versions from 0, so a version 3 certificate gives 2.
  info.dwVersion = static_cast<DWORD>(X509_get_version(certificate.get()));
  info.SerialNumber = {static_cast<DWORD>(context->serial.size()), context->serial.data()};
  info.SignatureAlgorithm.pszObjId = &context->signatureOid[0];
  info.NotBefore = ToFileTime(X509_get0_notBefore(certificate.get()));
  info.NotAfter = ToFileTime(X509_get0_notAfter(certificate.get()));
  info.SubjectPublicKeyInfo.Algorithm.pszObjId = &context->keyOid[0];
  info.SubjectPublicKeyInfo.PublicKey = {static_cast<DWORD>(context->keyBits.size()),
                                         context->keyBits.data(), 0};
  // Moved only now, because the lines above read through certificate, which is null afterwards.
  context->certificate = std::move(certificate);
  context->key = std::move(key);
  // The store handle starts out null; CertOpenSystemStoreA fills it in for entries that belong to
  // a store.
  context->context = {X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, context->encoded.data(),
                      static_cast<DWORD>(context->encoded.size()), &context->info, nullptr};
  return context;
}

// Null stays null through the casts, which CertFreeCertificateContext relies on. A pointer that
// did not come from MakeContext must not be passed.
CContext* FromContext(PCCERT_CONTEXT context) {
  // The CERT_CONTEXT is the first member: a handed-out pointer leads back to its owner.
  return const_cast<CContext*>(reinterpret_cast<const CContext*>(context));
}

void Release(CContext* context) {
  if (context && --context->references == 0) delete context;
}

// Reads the folder from disk on each call and returns new contexts, each of which the caller must
// Release. Without a configured folder, or if it can't be opened, the list is empty.
std::vector<CContext*> LoadStoreEntries(const std::string& subfolder) {
  std::string folder = g_folder;
  if (folder.empty()) {
    const char* variable = std::getenv("KEL_CERT_STORE");
    if (variable) folder = variable;
  }
  if (folder.empty()) return {};
  if (!subfolder.empty()) folder += "/" + subfolder;
  std::vector<std::string> names;
  if (DIR* directory = folder.empty() ? nullptr : opendir(folder.c_str())) {
    while (dirent* entry = readdir(directory)) names.push_back(entry->d_name);
    closedir(directory);
  }
  // readdir gives no fixed order. Sorting by file name makes it repeatable, and dialog answers are
  // indexes into this order.
  std::sort(names.begin(), names.end());
  std::vector<CContext*> entries;
  for (const std::string& name : names) {
    // The last dot counts: "a.b.pem" has the stem "a.b", under which its key and side file are
    // looked up. Names without a dot, such as the Root and CA subfolders, are skipped.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string stem = folder + "/" + name.substr(0, dot);
    const std::string extension = name.substr(dot + 1);
    X509Ptr certificate;
    EvpKeyPtr key;
    const std::string bytes = ReadAll(folder + "/" + name);
    if (extension == "p12" || extension == "pfx") {
      const unsigned char* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
      std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(
          d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size())), PKCS12_free);
      // When parsing fails, certificate stays null and the entry is dropped further down.
      X509* x509 = nullptr;
      EVP_PKEY* pkey = nullptr;
      if (p12 && PKCS12_parse(p12.get(), "", &pkey, &x509, nullptr) == 1) {
        certificate.reset(x509);
        key.reset(pkey);
      }
    } else if (extension == "crt" || extension == "pem") {
      std::unique_ptr<BIO, decltype(&BIO_free)> in(
          BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), BIO_free);
      // Reads the first certificate in the file; the private key is looked for in a file with the
      // same stem and the extension .key.
      certificate.reset(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
      const std::string keyText = ReadAll(stem + ".key");
      if (!keyText.empty()) {
        std::unique_ptr<BIO, decltype(&BIO_free)> keyIn(
            BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size())), BIO_free);
        // An empty password callback: the store never prompts.
        key.reset(PEM_read_bio_PrivateKey(
            keyIn.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
      }
    }
    // A key that is not the certificate's own would sign in its name: the entry has no key.
    if (certificate && key && X509_check_private_key(certificate.get(), key.get()) != 1)
      key.reset();
    // Failed parses leave entries in OpenSSL's per-thread error queue, where later code could take
    // them for its own.
    ERR_clear_error();
    // Drops files of other kinds too: .key and .prov files are listed in the folder but never
    // yield a certificate.
    if (!certificate) continue;
    CContext* context = MakeContext(std::move(certificate), std::move(key));
    if (!context) continue;
    if (!ReadAll(stem + ".prov").empty()) ReadSideFile(stem + ".prov", *context);
    entries.push_back(context);
  }
  return entries;
}

}  // namespace certstore

using certstore::CContext;

// Names are compared with case, so "ROOT" gives null. A known store whose folder is missing still
// opens, with no entries.
HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV_LEGACY, LPCSTR storeName) {
  if (!storeName) return nullptr;
  // The root and intermediate stores are subfolders of the "MY" folder.
  std::string subfolder;
  if (std::strcmp(storeName, "Root") == 0 || std::strcmp(storeName, "CA") == 0)
    subfolder = storeName;
  else if (std::strcmp(storeName, "MY") != 0)
    return nullptr;
  auto* store = new certstore::CStore();
  store->entries = certstore::LoadStoreEntries(subfolder);
  for (CContext* entry : store->entries) entry->context.hCertStore = store;
  return store;
}

// Gives up the store's own reference to each entry. Contexts the caller still holds from an
// enumeration or a duplicate stay valid, but no longer name a store.
BOOL CertCloseStore(HCERTSTORE store, DWORD) {
  auto* owner = static_cast<certstore::CStore*>(store);
  if (!owner) return FALSE;
  for (CContext* entry : owner->entries) {
    // Must come before Release, which may delete the entry.
    entry->context.hCertStore = nullptr;
    certstore::Release(entry);
  }
  delete owner;
  return TRUE;
}

// Uses up the reference to previous and returns the next entry with one of its own, so a loop that
// runs to null has nothing to free. A caller that stops early frees the last context, and one that
// wants to keep previous passes a duplicate.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous) {
  auto* owner = static_cast<certstore::CStore*>(store);
  if (!owner) return nullptr;
  size_t next = 0;
  if (previous) {
    CContext* before = certstore::FromContext(previous);
    const auto at = std::find(owner->entries.begin(), owner->entries.end(), before);
    // With three entries, previous at index 1 leads to 2, and index 2 leads to 3, which ends the
    // walk. A context that isn't in this store ends it as well.
    next = at == owner->entries.end() ? owner->entries.size() : (at - owner->entries.begin()) + 1;
    certstore::Release(before);
  }
  if (next >= owner->entries.size()) return nullptr;
  ++owner->entries[next]->references;
  return &owner->entries[next]->context;
}

// The context gets its own encoded copy, so the caller's bytes need not outlive the call. It
// belongs to no store and has no private key, even if an entry with the same certificate has one.
PCCERT_CONTEXT CertCreateCertificateContext(DWORD, const BYTE* encoded, DWORD length) {
  if (!encoded) return nullptr;
  const unsigned char* cursor = encoded;
  certstore::X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(length)));
  ERR_clear_error();
  if (!certificate) return nullptr;
  CContext* context = certstore::MakeContext(std::move(certificate), nullptr);
  return context ? &context->context : nullptr;
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
  if (context) ++certstore::FromContext(context)->references;
  return context;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
  certstore::Release(certstore::FromContext(context));
  return TRUE;
}

// Returns a length that includes the terminator. "Alpha" needs 6; a buffer of 4 receives "Alp" and
// the call returns 4. A null context or a name without entries counts as empty text and gives 1.
DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD, DWORD flags, void*, LPWSTR name,
                         DWORD size) {
  std::wstring text;
  if (context) {
    X509* x509 = certstore::FromContext(context)->certificate.get();
    X509_NAME* subject =
        flags & CERT_NAME_ISSUER_FLAG ? X509_get_issuer_name(x509) : X509_get_subject_name(x509);
    // The simple display name: the common name, else the first entry's value.
    int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0 && X509_NAME_entry_count(subject) > 0) index = 0;
    if (index >= 0) {
      unsigned char* utf8 = nullptr;
      const int length =
          ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
      if (length > 0)
        text = certstore::WideFromUtf8(std::string(reinterpret_cast<char*>(utf8), length));
      OPENSSL_free(utf8);
    }
  }
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  // Also keeps size - 1 below from wrapping round at size 0.
  if (!name || size == 0) return needed;
  const DWORD count = std::min<DWORD>(needed - 1, size - 1);
  std::copy(text.begin(), text.begin() + count, name);
  name[count] = 0;
  return count + 1;
}

// Answers for the provider information alone, and only for entries with a side file. A null data
// pointer asks for the size.
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, void* data,
                                       DWORD* size) {
  if (!context || !size || propId != CERT_KEY_PROV_INFO_PROP_ID) return FALSE;
  CContext* owner = certstore::FromContext(context);
  if (!owner->hasProviderInfo) return FALSE;
  if (!data) {
    *size = sizeof(CRYPT_KEY_PROV_INFO);
    return TRUE;
  }
  if (*size < sizeof(CRYPT_KEY_PROV_INFO)) return FALSE;
  CRYPT_KEY_PROV_INFO info = {};
  // These point into the context, so the caller may use them only while it holds the context. A
  // value the side file left out is an empty string, not null.
  info.pwszContainerName = &owner->container[0];
  info.pwszProvName = &owner->providerName[0];
  info.dwProvType = owner->providerType;
  info.dwKeySpec = AT_SIGNATURE;
  std::memcpy(data, &info, sizeof(info));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  if (!fileTime || !systemTime) return FALSE;
  // Signed: a certificate date before 1601 is held as a negative count (see ToFileTime).
  const long long ticks = static_cast<long long>(
      (static_cast<unsigned long long>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime);
  using certstore::FloorDivide;
  using certstore::FloorModulo;
  // Rounding down puts a moment before 1601 into the millisecond, second and day that contain it.
  // With -10000000 ticks, rest becomes 86399 and the result is 23:59:59 on 1600-12-31.
  const long long milliseconds = FloorDivide(ticks, 10000);
  const long long seconds = FloorDivide(milliseconds, 1000) - 11644473600LL;
  long long days = FloorDivide(seconds, 86400);
  const long long rest = seconds - days * 86400;
  // Moves day 0 from 1970-01-01 to 0000-03-01, the start of an era, and so undoes the offset in
  // ToFileTime.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  // Takes out the leap days before dividing by 365. For 2020-03-01, doe is 7305 and yoe is (7305 -
  // 5) / 365 = 20; doy is then 0, which gives day 1 of month 3.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they get one added back. The
  // weekday below adds 4 because 1970-01-01 was a Thursday and Sunday is 0.
  const long long year = yoe + era * 400 + (month <= 2);
  *systemTime = SYSTEMTIME{static_cast<WORD>(year),
                           static_cast<WORD>(month),
                           static_cast<WORD>(FloorModulo(days - 719468 + 4, 7)),
                           static_cast<WORD>(day),
                           static_cast<WORD>(rest / 3600),
                           static_cast<WORD>(rest / 60 % 60),
                           static_cast<WORD>(rest % 60),
                           static_cast<WORD>(FloorModulo(milliseconds, 1000))};
  return TRUE;
}

// Null clears the setting, and KEL_CERT_STORE applies again. Key container lookups in
// CryptAcquireContext use the same folder.
void CertStoreSetFolder(const char* folder) {
  certstore::g_folder = folder ? folder : "";
}
