// The CryptoAPI calls that certificate signing makes, over OpenSSL.
//
// The current user's "MY" store is a folder named by CertStoreSetFolder or, when none is
// set, by the environment variable KEL_CERT_STORE. Its entries, in sorted order of file
// names: "NAME.p12" / "NAME.pfx" (PKCS#12 without password) and "NAME.crt" / "NAME.pem"
// (a PEM certificate, with its private key in "NAME.key" when there is one). An optional
// side file "NAME.prov" holds lines "container=...", "provider=..." and "type=N".
// The stores "Root" (trusted root certificates) and "CA" (intermediate certificates) are
// the subfolders "Root" and "CA" of that folder, with entries of the same kinds; a missing
// subfolder is an empty store. Other store names do not open.
// Providers hash as CryptoAPI's do: type 1 (PROV_RSA_FULL) SHA-1 only, type 24
// (PROV_RSA_AES) SHA-1/256/384/512; the GOST types are absent. Signatures come least
// significant byte first. The two dialogs answer from CertStoreSetDialogScript.
// Handles belong to one thread at a time; nothing throws; failures return FALSE or null.
#pragma once

#include <win/windef.h>

#include <vector>

typedef ULONG_PTR HCRYPTPROV;
typedef ULONG_PTR HCRYPTHASH;
typedef ULONG_PTR HCRYPTKEY;
typedef ULONG_PTR HCRYPTPROV_LEGACY;
typedef ULONG_PTR HCRYPTPROV_OR_NCRYPT_KEY_HANDLE;
typedef void* HCERTSTORE;
typedef unsigned int ALG_ID;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

struct CRYPT_INTEGER_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
typedef CRYPT_INTEGER_BLOB CERT_NAME_BLOB;

struct CRYPT_BIT_BLOB {
  DWORD cbData;
  BYTE* pbData;
  DWORD cUnusedBits;
};

struct CRYPT_ALGORITHM_IDENTIFIER {
  LPSTR pszObjId;
  CRYPT_INTEGER_BLOB Parameters;
};

struct CERT_PUBLIC_KEY_INFO {
  CRYPT_ALGORITHM_IDENTIFIER Algorithm;
  CRYPT_BIT_BLOB PublicKey;
};

struct CERT_INFO {
  DWORD dwVersion;
  CRYPT_INTEGER_BLOB SerialNumber;  // least significant byte first
  CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
  CERT_NAME_BLOB Issuer;
  FILETIME NotBefore;
  FILETIME NotAfter;
  CERT_NAME_BLOB Subject;
  CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
};

struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  CERT_INFO* pCertInfo;
  HCERTSTORE hCertStore;
};
typedef const CERT_CONTEXT* PCCERT_CONTEXT;

struct CRYPT_KEY_PROV_INFO {
  LPWSTR pwszContainerName;
  LPWSTR pwszProvName;
  DWORD dwProvType;
  DWORD dwFlags;
  DWORD cProvParam;
  void* rgProvParam;
  DWORD dwKeySpec;
};

#define X509_ASN_ENCODING 0x00000001
#define PKCS_7_ASN_ENCODING 0x00010000
#define PROV_RSA_FULL 1
#define PROV_RSA_AES 24
#define CRYPT_VERIFYCONTEXT 0xF0000000
#define CRYPT_ACQUIRE_COMPARE_KEY_FLAG 0x00000004
#define AT_KEYEXCHANGE 1
#define AT_SIGNATURE 2
#define HP_HASHVAL 0x0002
#define HP_HASHSIZE 0x0004
#define CALG_SHA1 0x00008004
#define CALG_SHA_256 0x0000800c
#define CALG_SHA_384 0x0000800d
#define CALG_SHA_512 0x0000800e
#define CERT_NAME_SIMPLE_DISPLAY_TYPE 4
#define CERT_NAME_ISSUER_FLAG 0x1
#define CERT_KEY_PROV_INFO_PROP_ID 2
#define CERT_STORE_CERTIFICATE_CONTEXT 1

HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV_LEGACY provider, LPCSTR storeName);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);
// The next certificate of the store after `previous` (which it frees), or null at the end.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);
PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD length);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);
// Characters written including the terminating zero; with a null buffer the size needed.
DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD type, DWORD flags, void* typePara,
                         LPWSTR name, DWORD size);
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, void* data,
                                       DWORD* size);
// The UTC calendar time of a file time. A certificate's validity may begin before 1601 (X.509
// takes years 0 to 9999): this layer keeps such a date as a negative count of 100-ns intervals,
// which is read as one here, where Windows would refuse it.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR providerName, DWORD type,
                          DWORD flags);
BOOL CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName, DWORD type,
                          DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT context, DWORD flags, void* reserved,
                                       HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* provider, DWORD* keySpec,
                                       BOOL* callerFree);
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);
BOOL CryptSignHashA(HCRYPTHASH hash, DWORD keySpec, LPCSTR description, DWORD flags,
                    BYTE* signature, DWORD* length);
BOOL CryptImportPublicKeyInfo(HCRYPTPROV provider, DWORD encoding, CERT_PUBLIC_KEY_INFO* info,
                              HCRYPTKEY* key);
BOOL CryptVerifySignatureA(HCRYPTHASH hash, const BYTE* signature, DWORD length, HCRYPTKEY key,
                           LPCSTR description, DWORD flags);
BOOL CryptDestroyKey(HCRYPTKEY key);

// The picker: the store entry the script names, or null for a cancel (or an empty script).
PCCERT_CONTEXT CryptUIDlgSelectCertificateFromStore(HCERTSTORE store, HWND parent, LPCWSTR title,
                                                    LPCWSTR displayString, DWORD dontUseColumn,
                                                    DWORD flags, void* reserved);
// The viewer: TRUE when the script's next answer is not a cancel.
BOOL CryptUIDlgViewContext(DWORD type, const void* context, HWND parent, LPCWSTR title, DWORD flags,
                           void* reserved);

// Stand-in settings. The folder of the "MY" store (empty: the environment variable). The
// dialogs' answers, taken one per dialog: an entry index to choose, or -1 to cancel.
void CertStoreSetFolder(const char* folder);
void CertStoreSetDialogScript(const std::vector<int>& answers);
