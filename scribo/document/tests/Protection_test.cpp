// Protection of written files, judged by qpdf: new documents (AES-256, revision 6) and files
// that take over an existing file's protection (revisions 2 to 6 as qpdf makes them).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <tessel/StringExt.h>

#include "TestSupport.h"
#include "document/Document.h"
#include "document/EncryptDict.h"
#include "document/FileId.h"
#include "document/Info.h"
#include "document/Pages.h"
#include "objects/Crypto_p.h"
#include "objects/Encrypt.h"

using namespace Scribo;
using ScriboTest::RunTool;

namespace {

const char kTitle[] = "Quarterly figures";

// A one-page document with a line at recognisable coordinates and a title, both of which
// are encrypted when written.
void FillDocument(CDocument& doc) {
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(doc.CreateNew());
  doc.SetCompressionMode(COMPRESS_PAGE_CONTENTS);
  CPage* page = doc.AddPage();
  ASSERT_TRUE(page);
  page->MoveTo(12.5, 34.25);
  page->LineTo(56, 78);
  page->Stroke();
  doc.GetInfo()->SetInfo(InfoTitle, kTitle);
}

// Quotes text for the shell. A single quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// qpdf opens the file with the password, finds no fault, and decrypts it to the content and
// title we wrote.
void ExpectOpensWith(const std::filesystem::path& file, const std::string& password,
                     const std::filesystem::path& folder) {
  SCOPED_TRACE("password " + password);
  const std::string pw = Quoted("--password=" + password);
  // The exit code and the word WARNING are both checked, so a file that qpdf merely repairs does
  // not pass.
  const auto check = RunTool("qpdf --check " + pw + " " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  const std::filesystem::path plain = folder / "plain.pdf";
  // The qdf form has its streams uncompressed and no object streams, so the page operators can be
  // searched for as plain text.
  const auto decrypt = RunTool("qpdf --decrypt --qdf --object-streams=disable " + pw + " " +
                               file.string() + " " + plain.string());
  // Calls with the same folder share plain.pdf. Stopping here keeps a failed decryption from being
  // judged by the result of an earlier password.
  ASSERT_EQ(decrypt.exitCode, 0) << decrypt.output;
  const std::string text = ScriboTest::ReadFile(plain);
  EXPECT_NE(text.find("12.5 34.25 m"), std::string::npos);
  EXPECT_NE(text.find("<x:xmpmeta"), std::string::npos);
  // The title is looked up in qpdf's JSON, where a text string is written with the prefix "u:",
  // whatever form the string has in the PDF itself.
  const auto json = RunTool("qpdf --json --json-key=qpdf " + plain.string());
  EXPECT_NE(json.output.find(std::string("u:") + kTitle), std::string::npos) << json.output;
}

void ExpectRefuses(const std::filesystem::path& file, const std::string& password) {
  // A damaged file also gives a nonzero exit code, so the message has to name the password as the
  // reason.
  const auto check = RunTool("qpdf --check " + Quoted("--password=" + password) + " " + file.string());
  EXPECT_NE(check.exitCode, 0);
  EXPECT_NE(check.output.find("invalid password"), std::string::npos) << check.output;
}

TEST(Protection, NewDocumentOpensWithUserAndOwnerPasswordAndReportsItsPermissions) {
  ScriboTest::ScratchDir dir;
  CDocument doc;
  FillDocument(doc);
  doc.SetPasswords(L"owner secret", L"user secret");
  const auto file = dir / "protected.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));

  ExpectOpensWith(file, "user secret", dir.path());
  ExpectOpensWith(file, "owner secret", dir.path());
  ExpectRefuses(file, "wrong");
  ExpectRefuses(file, "");

  const auto shown = RunTool("qpdf --show-encryption --password='owner secret' " + file.string());
  // P is a signed 32-bit number in which a set bit allows something; -4 has every bit set except
  // the two lowest.
  for (const char* line : {"R = 6", "P = -4", "Supplied password is owner password",
                           "print high resolution: allowed", "modify anything: allowed",
                           "stream encryption method: AESv3", "string encryption method: AESv3"})
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << "\n" << shown.output;
  // The dictionary's entries in key order, its byte strings in the clear (48 bytes of O and U,
  // 32 of OE and UE, 16 of Perms).
  const std::string written = ScriboTest::ReadFile(file);
  // The search relies on CF being the first key of the encryption dictionary; the text from there
  // to endobj is the rest of that object.
  const size_t begin = written.find("/CF <<");
  ASSERT_NE(begin, std::string::npos);
  const std::string dict = written.substr(begin, written.find("endobj", begin) - begin);
  size_t last = 0;
  // Each key must be found no earlier than the one before it. The blank and "<" in "/O <" and "/U
  // <" keep them from matching OE and UE.
  for (const char* key : {"/CF ", "/Filter /Standard", "/Length 256", "/O <", "/OE <", "/P -4",
                          "/Perms <", "/R 6", "/StmF /StdCF", "/StrF /StdCF", "/U <", "/UE <",
                          "/V 5"}) {
    const size_t at = dict.find(key);
    EXPECT_NE(at, std::string::npos) << key << "\n" << dict;
    EXPECT_GE(at, last) << key;
    // A missing key gives npos, the largest size_t. Taking it over as the last position would make
    // every later key fail too.
    if (at != std::string::npos) last = at;
  }
  // The strings are written in hexadecimal, two digits a byte: 48 bytes give 96 digits, 32 give 64
  // and 16 give 32. The position after the key is the first digit, so the distance to ">" is the
  // digit count.
  for (const auto& [key, digits] : {std::pair<std::string, size_t>{"/O <", 96}, {"/U <", 96},
                                    {"/OE <", 64}, {"/UE <", 64}, {"/Perms <", 32}}) {
    const size_t at = dict.find(key) + key.size();
    EXPECT_EQ(dict.find('>', at) - at, digits) << key;
  }
  EXPECT_NE(dict.find("/CFM /AESV3"), std::string::npos);
  // The entry is left out when metadata is encrypted, since a reader then assumes true.
  EXPECT_EQ(dict.find("/EncryptMetadata"), std::string::npos);
  // No plain text of the title or the content is left in the file.
  const std::string bytes = ScriboTest::ReadFile(file);
  EXPECT_EQ(bytes.find(kTitle), std::string::npos);
  EXPECT_NE(bytes.find("/Encrypt "), std::string::npos);
}

TEST(Protection, EmptyUserPasswordOpensWithoutAskingAndTheOwnerPasswordStillMatches) {
  ScriboTest::ScratchDir dir;
  CDocument doc;
  FillDocument(doc);
  doc.SetPasswords(L"boss", L"");
  const auto file = dir / "open.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));
  // With this option qpdf exits with 3 when the file is encrypted but the given password, here
  // none, already opens it; 0 would mean that one is needed and 2 that the file is not encrypted.
  EXPECT_EQ(RunTool("qpdf --requires-password " + file.string()).exitCode, 3);
  ExpectOpensWith(file, "", dir.path());
  ExpectOpensWith(file, "boss", dir.path());
}

// Passwords go through SASLprep: a no-break space becomes a space, a full-width letter a
// plain one; a password longer than 127 bytes is cut to 127.
TEST(Protection, PasswordsArePreparedWithSaslprepAndCut) {
  // The given password goes to the document, the typed one to qpdf. The last case shortens 200
  // letters of one byte each to 127.
  struct Case {
    std::wstring given;
    std::string typed;
  } cases[] = {
      {L"open\u00A0sesame", "open sesame"},
      {L"\uFF21lpha", "Alpha"},
      {std::wstring(200, L'k'), std::string(127, 'k')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriboTest::ScratchDir dir;
    CDocument doc;
    FillDocument(doc);
    doc.SetPasswords(c.given, c.given);
    const auto file = dir / "prepared.pdf";
    ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));
    ExpectOpensWith(file, c.typed, dir.path());
  }
}

TEST(Protection, FileIdentifiersDifferEvenWithTheSameInfoInTheSameSecond) {
  CDocument doc;
  FillDocument(doc);
  uint8_t first[16], second[16];
  // The document is not touched between the two calls, so equal identifiers would mean that they
  // are derived from its info alone.
  ASSERT_TRUE(CreateFileId(doc.GetInfo(), doc.GetXref(), first));
  ASSERT_TRUE(CreateFileId(doc.GetInfo(), doc.GetXref(), second));
  EXPECT_NE(std::memcmp(first, second, 16), 0);
  // The random source is shared by the whole process. The previous one is kept and put back, or
  // later tests would run without random bytes.
  NSCrypto::RandomSource previous = NSCrypto::SetRandomSourceForTests(
      [](uint8_t*, size_t) { return false; });
  // Without random bytes no identifier may be made at all, not even a weaker one from the info.
  EXPECT_FALSE(CreateFileId(doc.GetInfo(), doc.GetXref(), first));
  NSCrypto::SetRandomSourceForTests(previous);
}

TEST(Protection, PdfAWithAPasswordIsRefusedAndNothingIsWritten) {
  ScriboTest::ScratchDir dir;
  CDocument doc;
  // PDF/A mode is set before FillDocument, which calls CreateNew. The standard forbids encryption,
  // so the save has to fail once passwords are set.
  doc.SetPDFA(true);
  FillDocument(doc);
  doc.SetPasswords(L"x", L"x");
  const auto file = dir / "pdfa.pdf";
  EXPECT_FALSE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Stands for a system that cannot deliver random bytes.
bool NoRandom(uint8_t*, size_t) {
  return false;
}

TEST(Protection, WithoutRandomBytesTheSaveFailsAndTheOldFileStays) {
  ScriboTest::ScratchDir dir;
  const auto file = dir / "kept.pdf";
  ScriboTest::WriteFile(file, "old bytes");
  CDocument doc;
  FillDocument(doc);
  doc.SetPasswords(L"a", L"b");
  // The source is replaced only around the save, so the failure comes from the bytes drawn while
  // writing. The result is kept in a variable so that the source is back before anything is
  // judged.
  NSCrypto::RandomSource previous = NSCrypto::SetRandomSourceForTests(&NoRandom);
  const bool saved = doc.SaveToFile(NSStringExt::Utf8ToWide(file.string()));
  NSCrypto::SetRandomSourceForTests(previous);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ScriboTest::ReadFile(file), "old bytes");
}

// Perms repeats P and the metadata flag under the file key; a handler given the values back
// recovers the key only while they agree.
TEST(Protection, PermsCarriesTheRealMetadataFlagAndIsCheckedWhenReadBack) {
  CEncrypt made;
  made.SetPasswords("own", "use");
  // The && fixes the order of the calls. In revision 6 the owner values are hashed over the
  // finished U string, so the user key has to come before the owner key.
  ASSERT_TRUE(made.MakePermsKey() && made.MakeUserKey() && made.MakeOwnerKey());

  // Compared with -4, the value -44 clears the bits worth 8 and 32 (-4 - 40 = -44), which forbids
  // modifying and annotating. The second and third cases each change one input while the password
  // stays right, so only the comparison with Perms can refuse them.
  struct Case {
    const char* name;
    int32_t p;
    bool metadata;
    bool opens;
  } cases[] = {{"as written", -4, true, true},
               {"P changed", -44, true, false},
               {"metadata flag changed", -4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEncrypt read;
    // These five strings are what a file stores. The handler that reads gets nothing else from the
    // one that made them, so it must recover the file key from the password.
    for (auto value : {CEncrypt::ValueO, CEncrypt::ValueU, CEncrypt::ValueOE, CEncrypt::ValueUE,
                       CEncrypt::ValuePerms})
      read.SetValue(value, made.GetValue(value), CEncrypt::ValueLength(value));
    read.SetPermissions(c.p);
    read.SetEncryptMetadata(c.metadata);
    read.SetPasswords("own", "own");
    EXPECT_EQ(read.AuthenticateOwnerPassword(CryptAES256), c.opens);
  }
  // Neither this handler nor the one that made the values sets permissions or the metadata flag,
  // so both use the same defaults and Perms agrees.
  CEncrypt byUser;
  for (auto value : {CEncrypt::ValueO, CEncrypt::ValueU, CEncrypt::ValueOE, CEncrypt::ValueUE,
                     CEncrypt::ValuePerms})
    byUser.SetValue(value, made.GetValue(value), CEncrypt::ValueLength(value));
  byUser.SetPasswords("use", "use");
  // Despite its name the method also accepts the user password.
  EXPECT_TRUE(byUser.AuthenticateOwnerPassword(CryptAES256));
  // The same handler is used again after a success: the key recovered before must not let a wrong
  // password through.
  byUser.SetPasswords("nope", "nope");
  EXPECT_FALSE(byUser.AuthenticateOwnerPassword(CryptAES256));
}

TEST(Protection, AesValuesCarryAFreshVectorAndWholePaddingBlocks) {
  CEncrypt encrypt;
  encrypt.SetPasswords("o", "u");
  ASSERT_TRUE(encrypt.MakePermsKey());
  encrypt.SetRef(7, 0);
  const uint8_t text[16] = {'s', 'i', 'x', 't', 'e', 'e', 'n', ' ', 'b', 'y', 't', 'e', 's', '!', '!', '!'};
  uint8_t first[48], second[48];
  // InitKey is called before each value. The same text must still encrypt differently, because a
  // new vector is drawn each time.
  encrypt.InitKey();
  // The output is a 16-byte vector, the text and padding up to a whole block. Text that already
  // fills its blocks gets a full block more: 16 + 16 + 16 = 48.
  EXPECT_EQ(encrypt.CryptBuf(text, first, 16), 48u);
  encrypt.InitKey();
  EXPECT_EQ(encrypt.CryptBuf(text, second, 16), 48u);
  EXPECT_NE(std::memcmp(first, second, 48), 0);
  encrypt.InitKey();
  // Empty text still has a vector and one padding block, 16 + 16 = 32. Five bytes are padded with
  // eleven and give the same length.
  EXPECT_EQ(encrypt.CryptBuf(text, first, 0), 32u);
  EXPECT_EQ(encrypt.CryptBuf(text, first, 5), 32u);
  EXPECT_FALSE(encrypt.Failed());
}

// Files protected by qpdf with each revision: a new file that takes over the protection opens
// in qpdf with the same user and owner passwords, whichever of them the protection was
// taken over with.
struct RevisionCase {
  // Becomes part of the test's name, so it may hold only letters and digits.
  const char* name;
  const char* qpdfOptions;
  // This line and the next are searched for in what qpdf shows about the encryption of the new
  // file.
  const char* revisionLine;
  const char* methodLine;
  // The rows give passwords only where these ASCII defaults will not do.
  const char* user = "usr";
  const char* owner = "own";
};

class ExistingProtection : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(ExistingProtection, IsKeptForNewObjectsWithEitherPassword) {
  const RevisionCase& c = GetParam();
  ScriboTest::ScratchDir dir;
  const auto source = dir / "source.pdf";
  // qpdf protects an empty file with the revision under test. It refuses to write the old RC4
  // kinds unless weak cryptography is allowed.
  const auto made =
      RunTool("qpdf --allow-weak-crypto --empty --encrypt " + Quoted(c.user) + " " +
              Quoted(c.owner) + " " + c.qpdfOptions + " -- " + source.string());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // The script prints the source's encryption values as XML, which is the form AdoptEncryption
  // reads. The source file itself is never opened by the document.
  const auto xml = RunTool(std::string(KEL_SOURCE_DIR) +
                           "/scribo/document/tests/encrypt_xml.py " + source.string() + " " +
                           Quoted(c.user));
  ASSERT_EQ(xml.exitCode, 0) << xml.output;

  // Each round starts from a new document and overwrites kept.pdf. Whichever password was used to
  // take over, both must open the result, so the stored O and U have to survive unchanged.
  for (const char* password : {c.owner, c.user}) {
    SCOPED_TRACE(std::string("taken over with ") + password);
    CDocument doc;
    FillDocument(doc);
    ASSERT_TRUE(doc.AdoptEncryption(NSStringExt::Utf8ToWide(xml.output),
                                    NSStringExt::Utf8ToWide(password), -1, true));
    const auto file = dir / "kept.pdf";
    ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));
    ExpectOpensWith(file, c.user, dir.path());
    ExpectOpensWith(file, c.owner, dir.path());
    ExpectRefuses(file, "other");
    // The file's own values are written again; the ID the reader adds is not.
    const std::string owner = Quoted(std::string("--password=") + c.owner);
    const auto raw = RunTool("qpdf --json --json-key=qpdf " + owner + " " + file.string());
    // In the JSON the trailer's ID is an array, while an ID inside the encryption dictionary would
    // be a single byte string starting with "b:".
    EXPECT_NE(raw.output.find("\"/ID\": ["), std::string::npos) << raw.output;
    EXPECT_EQ(raw.output.find("\"/ID\": \"b:"), std::string::npos) << raw.output;
    const auto shown = RunTool("qpdf --show-encryption " + owner + " " + file.string());
    EXPECT_NE(shown.output.find(c.revisionLine), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find(c.methodLine), std::string::npos) << shown.output;
  }
  CDocument wrong;
  FillDocument(wrong);
  // A wrong password must leave the document unencrypted, not half set up with values whose key is
  // unknown.
  EXPECT_FALSE(wrong.AdoptEncryption(NSStringExt::Utf8ToWide(xml.output), L"guess", -1, true));
  EXPECT_FALSE(wrong.IsEncrypted());
}

// Revisions 2 and 3 have no crypt filters and so no method line. Their rows look for the user
// password instead, which qpdf can recover from O with the owner password, or repeat the revision
// line. The escaped bytes are UTF-8, as the shell passes them to qpdf. The euro sign in the
// revision 4 row is three bytes there but the single byte A0 in PDFDocEncoding, so hashing the
// UTF-8 bytes would not match.
INSTANTIATE_TEST_SUITE_P(
    Revisions, ExistingProtection,
    ::testing::Values(
        RevisionCase{"R2Rc440", "40", "R = 2", "User password = usr"},
        RevisionCase{"R3Rc4128", "128 --use-aes=n", "R = 3", "User password = usr"},
        RevisionCase{"R4Rc4", "128 --use-aes=n --force-V4", "R = 4", "stream encryption method: RC4"},
        RevisionCase{"R4Aes128", "128 --use-aes=y", "R = 4", "stream encryption method: AESv2"},
        RevisionCase{"R4Aes128ClearMetadata", "128 --use-aes=y --cleartext-metadata", "R = 4",
                     "stream encryption method: AESv2"},
        RevisionCase{"R5Aes256", "256 --force-R5", "R = 5", "stream encryption method: AESv3"},
        RevisionCase{"R6Aes256", "256", "R = 6", "stream encryption method: AESv3"},
        RevisionCase{"R6Aes256ClearMetadata", "256 --cleartext-metadata", "R = 6",
                     "stream encryption method: AESv3"},
        // Passwords outside ASCII: revisions 2 to 4 hash them in PDFDocEncoding, 5 and 6 in
        // UTF-8 after SASLprep.
        RevisionCase{"R2NonAscii", "40", "R = 2", "R = 2", "na\xC3\xAFve", "caf\xC3\xA8"},
        RevisionCase{"R3NonAscii", "128 --use-aes=n", "R = 3", "R = 3", "na\xC3\xAFve",
                     "caf\xC3\xA8"},
        RevisionCase{"R4Aes128NonAscii", "128 --use-aes=y", "R = 4",
                     "stream encryption method: AESv2", "na\xC3\xAFve", "caf\xE2\x82\xAC"},
        RevisionCase{"R6Aes256NonAscii", "256", "R = 6", "stream encryption method: AESv3",
                     "na\xC3\xAFve", "caf\xC3\xA8"}),
    [](const ::testing::TestParamInfo<RevisionCase>& info) { return std::string(info.param.name); });

}  // namespace
