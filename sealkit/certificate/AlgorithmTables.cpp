// Hash numbers <-> XML-DSig digest and signature method URIs.
#include <sealkit/Certificate.h>

#include <iterator>

namespace NSCertificate {
namespace {

// The SHA-1 pair stands apart from the table below because it is also the fallback for hash
// numbers that have no row there.
constexpr char kSha1Digest[] = "http://www.w3.org/2000/09/xmldsig#sha1";
constexpr char kSha1Signature[] = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";

// One hash number with the URI to write for its digest and the one for its signature.
struct MethodUris {
  int hash;
  const char* digest;
  const char* signature;
};

// Rows are looked up by hash number, but their URIs may repeat: ED25519, ED448 and SHA512 share
// one pair, so what is written for ED448 reads back as SHA512.
constexpr MethodUris kWritten[] = {
    {OOXMLHashAlg::SHA256, "http://www.w3.org/2001/04/xmlenc#sha256",
     "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"},
    {OOXMLHashAlg::SHA224, "http://www.w3.org/2001/04/xmldsig-more#sha224",
     "http://www.w3.org/2001/04/xmldsig-more#rsa-sha224"},
    {OOXMLHashAlg::SHA384, "http://www.w3.org/2001/04/xmldsig-more#sha384",
     "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384"},
    {OOXMLHashAlg::SHA512, "http://www.w3.org/2001/04/xmlenc#sha512",
     "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512"},
    // EdDSA certificates are written with the SHA-512 URIs.
    {OOXMLHashAlg::ED25519, "http://www.w3.org/2001/04/xmlenc#sha512",
     "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512"},
    {OOXMLHashAlg::ED448, "http://www.w3.org/2001/04/xmlenc#sha512",
     "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512"},
    {OOXMLHashAlg::GOST_GOST3411, "urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr3411",
     "urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr34102001-gostr3411"},
    {OOXMLHashAlg::GOST_GOST3411_2012_256,
     "urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr34112012-256",
     "urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr34102012-gostr34112012-256"},
    {OOXMLHashAlg::GOST_GOST3411_2012_512,
     "urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr34112012-512",
     "urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr34102012-gostr34112012-512"},
};

// Reading has its own table because it is many to one: digest and signature URIs sit in one list,
// and some forms are accepted that are not written, such as the xmldsig-more spelling of sha256.
// Only the hash comes out, so a caller cannot tell from it which kind of URI it passed.
struct UriHash {
  const char* uri;
  int hash;
};

// Read back in this order. SHA-224 is written but deliberately not recognised.
constexpr UriHash kRead[] = {
    {"http://www.w3.org/2000/09/xmldsig#rsa-sha1", OOXMLHashAlg::SHA1},
    {"http://www.w3.org/2000/09/xmldsig#sha1", OOXMLHashAlg::SHA1},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", OOXMLHashAlg::SHA256},
    {"http://www.w3.org/2001/04/xmldsig-more#sha256", OOXMLHashAlg::SHA256},
    {"http://www.w3.org/2001/04/xmlenc#sha256", OOXMLHashAlg::SHA256},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha384", OOXMLHashAlg::SHA384},
    {"http://www.w3.org/2001/04/xmldsig-more#sha384", OOXMLHashAlg::SHA384},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512", OOXMLHashAlg::SHA512},
    {"http://www.w3.org/2001/04/xmldsig-more#sha512", OOXMLHashAlg::SHA512},
    {"http://www.w3.org/2001/04/xmlenc#sha512", OOXMLHashAlg::SHA512},
    {"urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr3411", OOXMLHashAlg::GOST_GOST3411},
    {"urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr34102001-gostr3411",
     OOXMLHashAlg::GOST_GOST3411},
    {"urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr34112012-256",
     OOXMLHashAlg::GOST_GOST3411_2012_256},
    {"urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr34102012-gostr34112012-256",
     OOXMLHashAlg::GOST_GOST3411_2012_256},
    {"urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr34112012-512",
     OOXMLHashAlg::GOST_GOST3411_2012_512},
    {"urn:ietf:params:xml:ns:cpxmlsec:algorithms:gostr34102012-gostr34112012-512",
     OOXMLHashAlg::GOST_GOST3411_2012_512},
};

// The result points into the static table and needs no release. Null means no row, which the two
// getters turn into a SHA-1 URI.
const MethodUris* Written(int hash) {
  for (const MethodUris& row : kWritten) {
    if (row.hash == hash) return &row;
  }
  return nullptr;
}

// The URIs are 7-bit text, so widening byte by byte is exact.
std::wstring Widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace

// An unknown hash is not reported: it gives the same text as SHA-1, so a caller that must tell the
// two apart has to check the number beforehand.
std::string GetDigestMethodA(const int& hash) {
  const MethodUris* row = Written(hash);
  return row ? row->digest : kSha1Digest;
}

std::wstring GetDigestMethod(const int& hash) {
  return Widen(GetDigestMethodA(hash));
}

// The fallback has to be the same algorithm as in GetDigestMethodA, or one hash number would yield
// a digest and a signature method that disagree.
std::string GetSignatureMethodA(const int& hash) {
  const MethodUris* row = Written(hash);
  return row ? row->signature : kSha1Signature;
}

std::wstring GetSignatureMethod(const int& hash) {
  return Widen(GetSignatureMethodA(hash));
}

// The comparison is exact, case included. The rsa-sha256 URI gives SHA256, while empty text
// matches no row and gives INVALID; unlike the writing side, nothing falls back to SHA-1 here.
int GetOOXMLHashAlg(const std::string& uri) {
  for (const UriHash& row : kRead) {
    if (uri == row.uri) return row.hash;
  }
  return OOXMLHashAlg::INVALID;
}

}  // namespace NSCertificate
