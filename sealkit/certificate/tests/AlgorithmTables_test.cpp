/*
 * Checks how a hash value turns into the algorithm URIs of XML signatures and how a URI turns back
 * into a hash value; no certificate is involved. The first test walks the rows of kHashRows in
 * both directions, and the second reads URIs that the table does not write. Reading is not the
 * inverse of writing, as several hashes share one URI.
 */
#include <sealkit/Certificate.h>

#include <gtest/gtest.h>

namespace {

const std::string kW3c = "http://www.w3.org";
const std::string kGost = "urn:ietf:params:xml:ns:cpxmlsec:algorithms:";

struct HashRow {
  int hash;
  std::string digestUri;
  std::string signatureUri;
  // Kept apart from `hash` because the two can differ: 6 is written with the SHA-512 URI and so
  // reads back as 5.
  int digestReadBack;
  int signatureReadBack;
};

// Each hash value with the URIs written for it and what reading those URIs gives back.
const HashRow kHashRows[] = {
    {0, kW3c + "/2000/09/xmldsig#sha1", kW3c + "/2000/09/xmldsig#rsa-sha1", 0, 0},
    {1, kW3c + "/2000/09/xmldsig#sha1", kW3c + "/2000/09/xmldsig#rsa-sha1", 0, 0},
    {2, kW3c + "/2001/04/xmlenc#sha256", kW3c + "/2001/04/xmldsig-more#rsa-sha256", 2, 2},
    // SHA-224 is written but not recognised when read back.
    {3, kW3c + "/2001/04/xmldsig-more#sha224", kW3c + "/2001/04/xmldsig-more#rsa-sha224", 1, 1},
    {4, kW3c + "/2001/04/xmldsig-more#sha384", kW3c + "/2001/04/xmldsig-more#rsa-sha384", 4, 4},
    {5, kW3c + "/2001/04/xmlenc#sha512", kW3c + "/2001/04/xmldsig-more#rsa-sha512", 5, 5},
    {6, kW3c + "/2001/04/xmlenc#sha512", kW3c + "/2001/04/xmldsig-more#rsa-sha512", 5, 5},
    {7, kW3c + "/2001/04/xmlenc#sha512", kW3c + "/2001/04/xmldsig-more#rsa-sha512", 5, 5},
    {8, kW3c + "/2000/09/xmldsig#sha1", kW3c + "/2000/09/xmldsig#rsa-sha1", 0, 0},
    {9, kW3c + "/2000/09/xmldsig#sha1", kW3c + "/2000/09/xmldsig#rsa-sha1", 0, 0},
    {10, kGost + "gostr3411", kGost + "gostr34102001-gostr3411", 10, 10},
    {11, kGost + "gostr34112012-256", kGost + "gostr34102012-gostr34112012-256", 11, 11},
    {12, kGost + "gostr34112012-512", kGost + "gostr34102012-gostr34112012-512", 12, 12},
    {-1, kW3c + "/2000/09/xmldsig#sha1", kW3c + "/2000/09/xmldsig#rsa-sha1", 0, 0},
};

TEST(AlgorithmTables, WritesUrisOfEachHashAndReadsThemBack) {
  for (const HashRow& row : kHashRows) {
    SCOPED_TRACE(row.hash);
    EXPECT_EQ(NSCertificate::GetDigestMethodA(row.hash), row.digestUri);
    EXPECT_EQ(NSCertificate::GetSignatureMethodA(row.hash), row.signatureUri);
    // The URIs are plain ASCII, so widening them character by character gives the expected wide
    // text.
    EXPECT_EQ(NSCertificate::GetDigestMethod(row.hash),
              std::wstring(row.digestUri.begin(), row.digestUri.end()));
    EXPECT_EQ(NSCertificate::GetSignatureMethod(row.hash),
              std::wstring(row.signatureUri.begin(), row.signatureUri.end()));
    EXPECT_EQ(NSCertificate::GetOOXMLHashAlg(row.digestUri), row.digestReadBack);
    EXPECT_EQ(NSCertificate::GetOOXMLHashAlg(row.signatureUri), row.signatureReadBack);
  }
}

// Only the first two rows are recognised. The others must give 1, the answer for an unknown URI,
// because matching is exact: capitals, a trailing space, https or the wrong namespace before
// sha384 each make a different URI.
TEST(AlgorithmTables, ReadsOtherKnownUrisAndNothingApproximate) {
  const std::pair<std::string, int> rows[] = {
      {kW3c + "/2001/04/xmldsig-more#sha256", 2},
      {kW3c + "/2001/04/xmldsig-more#sha512", 5},
      {kW3c + "/2000/09/xmldsig#SHA1", 1},
      {kW3c + "/2000/09/xmldsig#sha1 ", 1},
      {"https://www.w3.org/2001/04/xmlenc#sha256", 1},
      {kW3c + "/2001/04/xmlenc#sha384", 1},
      {"", 1},
  };
  for (const auto& [uri, hash] : rows) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(NSCertificate::GetOOXMLHashAlg(uri), hash);
  }
}

}  // namespace
