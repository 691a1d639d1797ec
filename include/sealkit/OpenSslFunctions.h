// Stateless crypto functions of sealkit over OpenSSL: one-shot hashes, PBKDF2, AES-256
// in CBC and GCM mode, RSA-2048 with OAEP, a byte serialiser, and probes that report
// whether a certificate or key file can be read.
//
// Ownership: every buffer returned here comes from malloc and is released with
// NSOpenSSL::openssl_free. Failures: functions returning a buffer give null (and length
// 0 where there is one); bool functions give false; string outputs change only on
// success. Nothing throws or logs.
// Threads: no state is kept between calls; any thread may call.
//
// Hash values are those of OOXMLHashAlg (sealkit/Certificate.h).
#pragma once

#include <sealkit/Export.h>

#include <string>

namespace NSOpenSSL {

// malloc of `size` bytes, so that a caller can make a buffer openssl_free releases.
SEALKIT_EXPORT unsigned char* openssl_alloc(unsigned int size);
// Frees a buffer from this namespace; null is allowed.
SEALKIT_EXPORT void openssl_free(unsigned char* data);

// Load statuses of the probes below and of the file certificate readers:
// 0 read as PEM or DER (or encrypted PKCS#8 for keys), 1 unreadable or no format
// matched, 2 read from a PKCS#12 container, 4 a password problem.
// The probes keep nothing of what they read. An empty password means none.
SEALKIT_EXPORT int LoadCert(std::wstring path, std::string password);
SEALKIT_EXPORT int LoadCertRaw(const unsigned char* data, unsigned int length,
                               std::string password);
SEALKIT_EXPORT int LoadKey(std::wstring path, std::string password);
SEALKIT_EXPORT int LoadKeyRaw(const unsigned char* data, unsigned int length, std::string password);

// Digest of the bytes for hash 0, 2, 3, 4 or 5; null and outLength 0 for other values.
SEALKIT_EXPORT unsigned char* GetHash(const unsigned char* data, const unsigned int& length,
                                      const int& hash, unsigned int& outLength);
// 20, 32, 28, 48 or 64 for 0, 2, 3, 4, 5; 0 otherwise.
SEALKIT_EXPORT unsigned int GetHashSize(const int& hash);

// keyLength bytes of PBKDF2-HMAC with 1000 iterations (2 SHA-256, 3 SHA-224, 4 SHA-384,
// 5 SHA-512, any other value SHA-1); null on failure.
SEALKIT_EXPORT unsigned char* PBKDF2(const char* password, int passwordLength,
                                     const unsigned char* salt, int saltLength, int hash,
                                     int keyLength);
// 48 bytes (CBC key and IV) or 32 bytes (GCM key) of PBKDF2-HMAC-SHA-256, 1000
// iterations; an empty salt is replaced by the SHA-512 digest of the password.
SEALKIT_EXPORT unsigned char* PBKDF2_desktop(const std::string& password, const std::string& salt);
SEALKIT_EXPORT unsigned char* PBKDF2_desktop_GCM(const std::string& password,
                                                 const std::string& salt);

// Type 0 is AES-256-CBC with PKCS#7 padding (32-byte key, 16-byte IV); other types are
// refused with false and the outputs untouched. Encryption: `out` has room for
// length + 16 bytes. Decryption: false when the final block does not unpad (a wrong key
// or damaged data), and then no buffer is returned.
SEALKIT_EXPORT bool AES_Encrypt(int type, const unsigned char* key, const unsigned char* iv,
                                const unsigned char* data, const unsigned int& length,
                                unsigned char*& out, unsigned int& outLength);
SEALKIT_EXPORT bool AES_Decrypt(int type, const unsigned char* key, const unsigned char* iv,
                                const unsigned char* data, const unsigned int& length,
                                unsigned char*& out, unsigned int& outLength);

// AES-256-CBC text: base64 of the cipher text. keyMaterial48 is the key (32 bytes)
// followed by the IV (16 bytes); the password forms derive it with PBKDF2_desktop.
// Decryption is false when the text is not base64 or does not decrypt.
SEALKIT_EXPORT bool AES_Encrypt_desktop(const unsigned char* keyMaterial48,
                                        const std::string& input, std::string& output);
SEALKIT_EXPORT bool AES_Encrypt_desktop(const std::string& password, const std::string& input,
                                        std::string& output, const std::string& salt);
SEALKIT_EXPORT bool AES_Decrypt_desktop(const unsigned char* keyMaterial48,
                                        const std::string& input, std::string& output);
SEALKIT_EXPORT bool AES_Decrypt_desktop(const std::string& password, const std::string& input,
                                        std::string& output, const std::string& salt);

// AES-256-GCM text: "VER2;" then base64 of IV (12 random bytes), tag (16) and cipher
// text. Decryption skips `prefixLength` characters (5 for "VER2;"), and is true only when
// the tag matches; a null key gives false.
SEALKIT_EXPORT bool AES_Encrypt_desktop_GCM(const unsigned char* key32, const std::string& input,
                                            std::string& output);
SEALKIT_EXPORT bool AES_Encrypt_desktop_GCM(const std::string& password, const std::string& input,
                                            std::string& output, const std::string& salt);
SEALKIT_EXPORT bool AES_Decrypt_desktop_GCM(const unsigned char* key32, const std::string& input,
                                            std::string& output, int prefixLength);
SEALKIT_EXPORT bool AES_Decrypt_desktop_GCM(const std::string& password, const std::string& input,
                                            std::string& output, const std::string& salt,
                                            int prefixLength);

// 32 and 16, whatever the argument.
SEALKIT_EXPORT int AES_GetKeySize(int type);
SEALKIT_EXPORT int AES_GetIvSize(int type);

// A new 2048-bit RSA key (exponent 65537): the public key as zero-terminated PEM of its
// SubjectPublicKeyInfo, the private key as zero-terminated unencrypted PKCS#1 PEM. Both
// outputs are set to null first; true only when both exist.
SEALKIT_EXPORT bool RSA_GenerateKeys(unsigned char*& publicKeyPem, unsigned char*& privateKeyPem);
// RSA-OAEP (OpenSSL's default digests) with zero-terminated PEM keys; true when a
// non-empty result was produced into a new buffer.
SEALKIT_EXPORT bool RSA_EncryptPublic(const unsigned char* publicKeyPem, const unsigned char* data,
                                      const unsigned int& length, unsigned char*& out,
                                      unsigned int& outLength);
SEALKIT_EXPORT bool RSA_DecryptPrivate(const unsigned char* privateKeyPem,
                                       const unsigned char* data, const unsigned int& length,
                                       unsigned char*& out, unsigned int& outLength);
// The same with base64 cipher texts.
SEALKIT_EXPORT bool RSA_EncryptPublic_desktop(const unsigned char* publicKeyPem,
                                              const std::string& input, std::string& output);
SEALKIT_EXPORT bool RSA_DecryptPrivate_desktop(const unsigned char* privateKeyPem,
                                               const std::string& input, std::string& output);

// Type 0 base64, 1 upper-case hexadecimal, 2 the bytes unchanged; other types give "".
SEALKIT_EXPORT std::string Serialize(const unsigned char* data, const unsigned int& length,
                                     const int& type);

}  // namespace NSOpenSSL
