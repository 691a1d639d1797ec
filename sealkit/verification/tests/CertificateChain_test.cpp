// The chain check of the verifier: packages signed with certificates issued in a small PKI
// made by the openssl command line, verified against store folders with "Root" and "CA"
// subfolders; `openssl verify` judges every store that holds roots.
#include <sealkit/OOXMLVerifier.h>

#include "../../signing/tests/PackageFixture.h"
#include "../../testing/OpensslCli.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLSigner.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using sealkit_testing::KeyFiles;
using sealkit_testing::OpensslOrFail;
using sealkit_testing::ScratchFolder;

std::wstring Wide(const std::string& path) {
  return std::wstring(path.begin(), path.end());  // scratch paths are ASCII
}

// DIR stands for the scratch folder and is filled in by the ChainFiles constructor. unique_subject
// = no matters because the one leaf.csr is issued five times under the same subject, with a single
// database for all issuers. The [authority] and [leaf] sections are chosen by name through the
// extensions argument of Issue.
const char kCaConfig[] =
    "[ca]\ndefault_ca = issuer\n"
    "[issuer]\ndatabase = DIR/index.txt\nnew_certs_dir = DIR\nserial = DIR/serial\ndefault_md = "
    "sha256\n"
    "policy = any\nunique_subject = no\n"
    "[any]\ncommonName = supplied\n"
    "[authority]\nbasicConstraints = critical,CA:true\nkeyUsage = keyCertSign,cRLSign\n"
    "[leaf]\nbasicConstraints = CA:false\nkeyUsage = digitalSignature\n";

// root.crt (CN Chain Root) -> intermediate.crt -> leaf.crt; other-root-leaf.crt from a root of
// another name; impostor-leaf.crt from a key that claims the name Chain Root;
// expired-intermediate.crt (valid in 2020 only) -> leaf-of-expired.crt;
// expired-other-root-leaf.crt (2020 only); self.crt self-signed.
// Every leaf is over the shared RSA key.
class ChainFiles {
 public:
  // The steps depend on each other: the configuration and database must exist before the first
  // Issue, each key before its certificate or request, and an issuer's certificate before anything
  // is issued under it. So intermediate.crt and expired-intermediate.crt come before the leaves
  // signed with them.
  ChainFiles() {
    std::string config = kCaConfig;
    // Each search starts again at the beginning and the loop ends when no DIR is left, so the
    // scratch path itself must not contain those three capital letters.
    for (size_t at = config.find("DIR"); at != std::string::npos; at = config.find("DIR"))
      config.replace(at, 3, m_folder.Path(""));
    sealkit_testing::WriteFile(Path("ca.cnf"), config);
    // openssl ca refuses to run without its database file; an empty one counts as a database with
    // nothing issued yet. No serial file is written, since Issue passes -rand_serial.
    sealkit_testing::WriteFile(Path("index.txt"), "");
    for (const char* name : {"root", "other", "impostor", "intermediate"})
      OpensslOrFail({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                     Path(std::string(name) + ".key")});
    SelfSigned("root", "Chain Root");
    SelfSigned("other", "Chain Other Root");
    // The same subject as root.crt but another key. A leaf issued by it names the right issuer, so
    // only checking the signature can tell the two roots apart.
    SelfSigned("impostor", "Chain Root");
    Request("intermediate.key", "Chain Intermediate", "intermediate.csr");
    // This request reuses the intermediate's key under another name, which is why the Issue call
    // for leaf-of-expired.crt must name the key file itself.
    Request("intermediate.key", "Chain Expired Intermediate", "expired.csr");
    Request(KeyFiles().Path("rsa.key"), "Chain Leaf", "leaf.csr");
    Issue("root", "intermediate.csr", "authority", "intermediate.crt", {"-days", "30"});
    // Start and end are given outright, as year to second in UTC, because -days would count from
    // now and could not yield a period that lies wholly in 2020.
    Issue("root", "expired.csr", "authority", "expired-intermediate.crt",
          {"-startdate", "20200101000000Z", "-enddate", "20201231000000Z"});
    Issue("intermediate", "leaf.csr", "leaf", "leaf.crt", {"-days", "30"});
    Issue("other", "leaf.csr", "leaf", "other-root-leaf.crt", {"-days", "30"});
    Issue("other", "leaf.csr", "leaf", "expired-other-root-leaf.crt",
          {"-startdate", "20200101000000Z", "-enddate", "20201231000000Z"});
    Issue("impostor", "leaf.csr", "leaf", "impostor-leaf.crt", {"-days", "30"});
    // The expired intermediate's key is the intermediate's: only its dates differ.
    Issue("expired-intermediate", "leaf.csr", "leaf", "leaf-of-expired.crt", {"-days", "30"},
          "intermediate.key");
    OpensslOrFail({"req", "-x509", "-new", "-key", KeyFiles().Path("rsa.key"), "-subj",
                   "/CN=Chain Self", "-days", "30", "-out", Path("self.crt")});
  }
  std::string Path(const std::string& name) const { return m_folder.Path(name); }

 private:
  // Reads name.key and writes name.crt beside it; Issue relies on that pairing to find both files
  // from the issuer's name alone.
  void SelfSigned(const std::string& name, const std::string& commonName) {
    OpensslOrFail({"req", "-x509", "-new", "-key", Path(name + ".key"), "-subj",
                   "/CN=" + commonName, "-days", "30", "-out", Path(name + ".crt")});
  }
  // A key holding a slash is taken as a full path, which is how the shared RSA key gets in from
  // outside this folder. A bare name such as intermediate.key is looked up in the scratch folder.
  void Request(const std::string& key, const std::string& commonName, const std::string& out) {
    const std::string keyPath = key.find('/') == std::string::npos ? Path(key) : key;
    OpensslOrFail(
        {"req", "-new", "-key", keyPath, "-subj", "/CN=" + commonName, "-out", Path(out)});
  }
  // Signs the request `csr` with the pair issuer.crt and issuer.key, or with issuerKey when one is
  // given. `dates` holds either -days and a number or an explicit start and end.
  void Issue(const std::string& issuer, const std::string& csr, const std::string& extensions,
             const std::string& out, const std::vector<std::string>& dates,
             const std::string& issuerKey = "") {
    std::vector<std::string> arguments = {
        "ca",          "-batch",
        "-notext",     "-rand_serial",
        "-config",     Path("ca.cnf"),
        "-extensions", extensions,
        "-cert",       Path(issuer + ".crt"),
        "-keyfile",    Path(issuerKey.empty() ? issuer + ".key" : issuerKey),
        "-in",         Path(csr),
        "-out",        Path(out)};
    arguments.insert(arguments.end(), dates.begin(), dates.end());
    OpensslOrFail(arguments);
  }

  ScratchFolder m_folder;
};

// Made on first use and then kept for the whole process, so the many openssl runs happen once
// however many rows ask for a path.
const ChainFiles& Chain() {
  static const ChainFiles files;
  return files;
}

// One row of the chain table. The names in signer, roots and intermediates are files of
// ChainFiles, and status is what GetValid must answer for a package signed with `signer`.
struct ChainCase {
  const char* name;
  std::string signer;
  std::vector<std::string> roots;          // copied into the store's "Root" folder
  std::vector<std::string> intermediates;  // copied into its "CA" folder
  int status;
};

// PEM certificates may simply follow one another in a file, so a row's whole list fits the single
// file that openssl takes for each option.
std::string Concatenated(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += sealkit_testing::ReadFile(Chain().Path(name));
  return text;
}

// Builds a fresh store for the row, signs a package with the row's certificate and returns the
// verifier's status. The answer is -1 when loading, signing or finding exactly one signature
// fails, so such a failure is not taken for a verdict.
int StatusInStore(const ChainCase& row) {
  ScratchFolder store;
  sealkit_testing::RunTool("mkdir", {"-p", store.Path("Root"), store.Path("CA")});
  for (const std::string& name : row.roots)
    sealkit_testing::WriteFile(store.Path("Root/" + name),
                               sealkit_testing::ReadFile(Chain().Path(name)));
  for (const std::string& name : row.intermediates)
    sealkit_testing::WriteFile(store.Path("CA/" + name),
                               sealkit_testing::ReadFile(Chain().Path(name)));
  // Set before the certificate, signer and verifier are made, so that all of them run with this
  // row's store. The last argument makes it replace the folder of the row before.
  setenv("KEL_CERT_STORE", store.Path("").c_str(), 1);

  std::unique_ptr<ICertificate> certificate(NSCertificate::FromFiles(
      KeyFiles().WidePath("rsa.key"), "", Wide(Chain().Path(row.signer)), ""));
  if (!certificate) return -1;
  const std::string zip = sealkit_testing::ZipPackage(sealkit_testing::WordPackage());
  COOXMLSigner signer(reinterpret_cast<const unsigned char*>(zip.data()),
                      static_cast<unsigned int>(zip.size()), certificate.get());
  unsigned char* data = nullptr;
  unsigned int length = 0;
  if (signer.Sign(data, length) != 0 || !data) return -1;
  // Sign hands over an array that the caller must free; the verifier below reads from it, so the
  // owner is declared first and outlives it.
  std::unique_ptr<unsigned char[]> signedZip(data);
  COOXMLVerifier verifier(signedZip.get(), length);
  return verifier.GetSignatureCount() == 1 ? verifier.GetSignature(0)->GetValid() : -1;
}

// openssl's own verdict on the chain with the same roots and intermediates.
bool OpensslTrusts(const ChainCase& row, const ScratchFolder& scratch) {
  sealkit_testing::WriteFile(scratch.Path("roots.pem"), Concatenated(row.roots));
  // The two -no options keep the system's own trusted certificates out, so that the verdict rests
  // on the row's roots alone.
  std::vector<std::string> arguments = {"verify", "-no-CApath", "-no-CAstore", "-CAfile",
                                        scratch.Path("roots.pem")};
  // Certificates under -untrusted may link the leaf to a root but cannot end the chain as trusted,
  // which is the part the "CA" folder plays in the store.
  if (!row.intermediates.empty()) {
    sealkit_testing::WriteFile(scratch.Path("intermediates.pem"), Concatenated(row.intermediates));
    arguments.insert(arguments.end(), {"-untrusted", scratch.Path("intermediates.pem")});
  }
  arguments.push_back(Chain().Path(row.signer));
  return sealkit_testing::RunOpenssl(arguments).exitCode == 0;
}

// Each row is judged twice: against the status written in the table and, where the store has
// roots, against openssl. An intermediate placed among the roots does not end a chain, since it is
// not self-signed; a self-signed leaf is accepted once it is itself among the roots.
TEST(CertificateChain, SignatureStatusFollowsTheChainThatTheStoreHolds) {
  const int valid = CSealkit::kValid;
  const int untrusted = CSealkit::kCertificateNotTrusted;
  const std::vector<ChainCase> rows = {
      {"root and intermediate", "leaf.crt", {"root.crt"}, {"intermediate.crt"}, valid},
      {"intermediate missing", "leaf.crt", {"root.crt"}, {}, untrusted},
      {"intermediate given as a root", "leaf.crt", {"intermediate.crt"}, {}, untrusted},
      {"leaf of another root", "other-root-leaf.crt", {"root.crt"}, {}, untrusted},
      {"both roots present", "other-root-leaf.crt", {"root.crt", "other.crt"}, {}, valid},
      {"issuer name right, signature wrong", "impostor-leaf.crt", {"root.crt"}, {}, untrusted},
      {"self-signed, root absent", "self.crt", {"root.crt"}, {}, untrusted},
      {"self-signed, root present", "self.crt", {"root.crt", "self.crt"}, {}, valid},
      {"expired intermediate",
       "leaf-of-expired.crt",
       {"root.crt"},
       {"expired-intermediate.crt"},
       untrusted},
      // The certificate's own validity period is checked first.
      {"expired leaf of another root",
       "expired-other-root-leaf.crt",
       {"root.crt"},
       {},
       CSealkit::kCertificateNotValid},
      // Without roots there is no chain to check: the answer stays what it was.
      {"no roots, intermediate only", "leaf.crt", {}, {"intermediate.crt"}, valid},
      {"no roots, self-signed", "self.crt", {}, {}, valid},
  };
  ScratchFolder scratch;
  for (const ChainCase& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StatusInStore(row), row.status);
    // Rows without roots are left out because the two differ there by design: the verifier is
    // expected to answer valid, while openssl has nothing to trust and would refuse.
    if (!row.roots.empty()) {
      // openssl gives only yes or no, so both untrusted and kCertificateNotValid must match a
      // refusal. The expired leaf of another root is such a row.
      EXPECT_EQ(OpensslTrusts(row, scratch), row.status == valid);
    }
  }
  // The variable belongs to the process; left set, it would steer tests that run later in the same
  // binary.
  unsetenv("KEL_CERT_STORE");
}

}  // namespace
