/*
 * Tests decryption from two sides. Real files are encrypted by qpdf with several ciphers, opened
 * with right and wrong passwords, and compared object by object with what qpdf itself reads.
 * Separately, encryption dictionaries parsed from text show which settings the handler accepts and
 * what key size and cipher follow from them. A last test appends a hand-made update to an
 * encrypted file to reach a case of object number reuse. The external files go to a scratch
 * directory, and qpdf must be installed.
 */
#include "core/SecurityHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/Lexer.h"
#include "core/MemStream.h"
#include "core/Parser.h"
#include "core/tests/parser_test_support.h"

namespace {

using parsertest::OpenedPdf;

// One way to encrypt the test file, together with the cipher the reader should then report.
struct Cipher {
  const char* name;
  const char* qpdfArgs;  // key length and options of qpdf --encrypt
  int revision;
  CipherKind kind;
  const char* layout = "--object-streams=disable";
};

// The rows with object streams matter because strings inside such a stream are encrypted only as
// part of it; decrypting them once more on their own would garble them. Printing and changing are
// denied in all rows, which the permission checks below rely on.
const Cipher kCiphers[] = {
    {"rc4-40", "40 --print=n --modify=n", 2, cipherRC4},
    {"rc4-128", "128 --print=none --modify=none --use-aes=n", 3, cipherRC4},
    {"aes-128", "128 --print=none --modify=none --use-aes=y", 3, cipherAES128},
    {"aes-256", "256 --print=none --modify=none", 6, cipherAES256},
    {"aes-256 object streams", "256 --print=none --modify=none", 6, cipherAES256,
     "--object-streams=generate"},
    {"aes-128 object streams", "128 --print=none --modify=none --use-aes=y", 3, cipherAES128,
     "--object-streams=generate"},
};

// Encrypts the classic copy of the shipped manual with user password "user pw"
// and owner password "owner pw".
std::string encrypted(const Cipher& c) {
  // Each test makes its own files, named after it: CTest may run them at once, and one test's
  // qpdf would read a source another test is still writing.
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const auto plain = parsertest::scratch("matrix-source-" + test + ".pdf");
  parsertest::run("qpdf --object-streams=disable '" + parsertest::tasn1Manual().string() + "' '" +
                  plain.string() + "'");
  std::string name = "encrypted-" + test + "-" + c.name + ".pdf";
  // Some cipher names contain spaces, which are turned into hyphens to keep the file name simple.
  std::replace(name.begin(), name.end(), ' ', '-');
  const auto out = parsertest::scratch(name);
  int status = 0;
  parsertest::run(
      "qpdf " + std::string(c.layout) + " --allow-weak-crypto --encrypt 'user pw' 'owner pw' " +
          std::string(c.qpdfArgs) + " -- '" + plain.string() + "' '" + out.string() + "' 2>&1",
      &status);
  EXPECT_EQ(0, status) << c.name;
  return out.string();
}

// Reads the permission number from qpdf's report as an independent value to compare with. It is a
// signed number, usually negative, and stoi stops at the end of its digits. If the line is absent
// the result is 0.
int qpdfPermissions(const std::string& file) {
  const std::string shown =
      parsertest::run("qpdf --show-encryption --password='user pw' '" + file + "'");
  const size_t at = shown.find("P = ");
  return at == std::string::npos ? 0 : std::stoi(shown.substr(at + 4));
}

TEST(SecurityHandler, EncryptionMatrixOpensWithTheRightPasswordOnly) {
  for (const Cipher& c : kCiphers) {
    SCOPED_TRACE(c.name);
    const std::string file = encrypted(c);
    {
      OpenedPdf user(file);
      ASSERT_TRUE(user.ok());
      // The owner password comes first and the user password second; null means that none is
      // given.
      ASSERT_TRUE(user.unlock(nullptr, "user pw"));
      int permissions = 0, keyLength = 0, version = 0;
      // Starts as true so that the check for false below proves the call has set it.
      bool owner = true;
      CipherKind kind = cipherRC4;
      ASSERT_TRUE(user.xref()->getEncryption(&permissions, &owner, &keyLength, &version, &kind));
      EXPECT_FALSE(owner);
      EXPECT_EQ(c.kind, kind);
      EXPECT_EQ(qpdfPermissions(file), permissions);
      EXPECT_FALSE(user.xref()->okToPrint());
      EXPECT_FALSE(user.xref()->okToChange());
      // The comparison gives an empty string when both readers agree on the file, so a failure
      // prints the difference.
      EXPECT_EQ("", parsertest::compareWithQpdf(file, &user, "user pw"));
    }
    {
      OpenedPdf owner(file);
      ASSERT_TRUE(owner.unlock("owner pw", nullptr));
      EXPECT_TRUE(owner.xref()->okToPrint());
      // The owner may print, but with true passed the answer follows the flags stored in the file,
      // which deny it.
      EXPECT_FALSE(owner.xref()->okToPrint(true));
      PdfObject info;
      owner.xref()->getDocInfo(&info);
      ASSERT_TRUE(info.isDict());
      PdfObject producer;
      info.getDict()->lookup("Producer", &producer);
      ASSERT_TRUE(producer.isString());
      // A known string from the document information shows that strings are decrypted too, not
      // just streams.
      EXPECT_STREQ("pdfTeX-1.40.24", producer.getString()->cstr());
      producer.free();
      info.free();
    }
    {
      OpenedPdf wrong(file);
      testing::internal::CaptureStderr();
      EXPECT_FALSE(wrong.unlock("not it", "not it either"));
      EXPECT_NE(std::string::npos,
                testing::internal::GetCapturedStderr().find("Incorrect password"));
    }
  }
}

TEST(SecurityHandler, EmptyUserPasswordOpensWithoutAPassword) {
  // One RC4 and one AES-256 file are enough here, since they derive their keys in different ways.
  for (const Cipher& c : {kCiphers[1], kCiphers[3]}) {
    SCOPED_TRACE(c.name);
    const auto plain = parsertest::scratch("empty-user-source.pdf");
    parsertest::run("qpdf --object-streams=disable '" + parsertest::tasn1Manual().string() + "' '" +
                    plain.string() + "'");
    const auto file = parsertest::scratch(std::string("empty-user-") + c.name + ".pdf");
    parsertest::run("qpdf --allow-weak-crypto --encrypt '' 'owner pw' " + std::string(c.qpdfArgs) +
                    " -- '" + plain.string() + "' '" + file.string() + "'");
    OpenedPdf opened(file);
    // With no password from the caller, the empty user password has to be tried, and that opens
    // the file with user rights only.
    ASSERT_TRUE(opened.unlock(nullptr, nullptr));
    int permissions, keyLength, version;
    bool owner = true;
    CipherKind kind;
    ASSERT_TRUE(opened.xref()->getEncryption(&permissions, &owner, &keyLength, &version, &kind));
    EXPECT_FALSE(owner);
    EXPECT_EQ("", parsertest::compareWithQpdf(file, &opened));
  }
}

// An encryption dictionary parsed from text, with a trailer holding an ID.
struct Dictionaries {
  explicit Dictionaries(const std::string& text) {
    PdfObject noDict;
    noDict.initNull();
    // The lexer reads from the caller's text, but the parser and its stream end with the
    // constructor. The parsed dictionary holds its own data, so a temporary string is fine as the
    // argument.
    auto* stream = new MemStream(text.data(), 0, static_cast<unsigned>(text.size()), &noDict);
    PdfParser parser(nullptr, new PdfLexer(nullptr, stream), false);
    parser.parseObject(&dict);
  }
  ~Dictionaries() { dict.free(); }
  PdfObject dict;
};

TEST(SecurityHandler, DictionaryRulesDecideCipherKeySizeAndUsability) {
  // Two hex digits make one byte, so 64 digits are a 32-byte entry and 96 digits a 48-byte one.
  const std::string o32 = "<" + std::string(64, 'a') + ">", u32 = "<" + std::string(64, 'b') + ">";
  const std::string o48 = "<" + std::string(96, 'a') + ">", k32 = "<" + std::string(64, 'c') + ">";
  struct Case {
    const char* name;
    std::string dict;
    bool usable;
    bool notEncrypted;
    int keySize;
    CipherKind kind;
    const char* report;
  };
  const std::string common = " /Filter /Standard /P -4 /O " + o32 + " /U " + u32;
  // Length counts bits at the top level, while the expected key size counts bytes: the default of
  // 40 bits gives 5, and 256 is cut to 16 for revision 3. Different filters for streams and
  // strings are refused, whereas Identity for both means the file is not encrypted at all. A
  // 31-byte OE makes the handler unusable, but a 30-byte O is padded to 32 and merely reported.
  const std::vector<Case> cases = {
      {"revision 2 ignores Length", "<< /V 1 /R 2 /Length 128" + common + " >>", true, false, 5,
       cipherRC4, ""},
      {"revision 3 without Length", "<< /V 2 /R 3" + common + " >>", true, false, 5, cipherRC4, ""},
      {"revision 3 Length 256", "<< /V 2 /R 3 /Length 256" + common + " >>", true, false, 16,
       cipherRC4, ""},
      {"AESV2 crypt filter",
       "<< /V 4 /R 4 /CF << /StdCF << /CFM /AESV2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF" +
           common + " >>",
       true, false, 16, cipherAES128, ""},
      {"different stream and string filters",
       "<< /V 4 /R 4 /CF << /A << /CFM /V2 >> /B << /CFM /V2 >> >> /StmF /A /StrF /B" + common +
           " >>",
       false, false, 0, cipherRC4, "Unsupported version/revision (4/4)"},
      {"Identity filters",
       "<< /V 4 /R 4 /CF << >> /StmF /Identity /StrF /Identity" + common + " >>", false, true, 0,
       cipherRC4, ""},
      {"AESV3 with a 16-byte filter",
       "<< /V 5 /R 6 /CF << /StdCF << /CFM /AESV3 /Length 16 >> >> /StmF /StdCF /StrF /StdCF" +
           common + " >>",
       true, false, 16, cipherAES128, ""},
      {"short OE",
       "<< /V 5 /R 5 /Filter /Standard /P -4 /O " + o48 + " /U " + o48 + " /OE <" +
           std::string(62, 'c') + "> /UE " + k32 + " >>",
       false, false, 0, cipherRC4, "Invalid encryption key length"},
      {"short O is padded",
       "<< /V 2 /R 3 /Filter /Standard /P -4 /O <" + std::string(60, 'a') + "> /U " + u32 + " >>",
       true, false, 5, cipherRC4, "Invalid encryption key length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionaries d(c.dict);
    ASSERT_TRUE(d.dict.isDict());
    testing::internal::CaptureStderr();
    std::unique_ptr<SecurityHandler> handler(SecurityHandler::create(nullptr, &d.dict));
    const std::string reports = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(handler);
    // The cast is valid because all cases name the Standard filter, and create() picks the handler
    // class by that name.
    auto* standard = static_cast<StandardSecurityHandler*>(handler.get());
    EXPECT_EQ(c.usable, standard->isUsable());
    EXPECT_EQ(c.notEncrypted, handler->isNotEncrypted());
    // Key size and cipher have a meaning only once the dictionary was accepted, so refused rows
    // skip them.
    if (c.usable) {
      EXPECT_EQ(c.keySize, handler->fileKeySize());
      EXPECT_EQ(c.kind, handler->cipherKind());
    }
    // An empty report matches whatever was printed, so rows without one make no claim about
    // stderr.
    EXPECT_NE(std::string::npos, reports.find(c.report)) << reports;
  }
}

TEST(SecurityHandler, UnknownOrMissingFilterGivesNoHandler) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<< /Filter /FooBar >>", "Couldn't find the 'FooBar' security handler"},
      {"<< /V 1 >>", "Missing or invalid 'Filter' entry in encryption dictionary"},
  };
  for (const auto& [dict, report] : cases) {
    SCOPED_TRACE(dict);
    Dictionaries d(dict);
    testing::internal::CaptureStderr();
    // Without a known filter name there is no handler object, unlike the refused settings above,
    // which give a handler that reports itself unusable.
    EXPECT_EQ(nullptr, SecurityHandler::create(nullptr, &d.dict));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(report));
  }
}

}  // namespace

namespace {

// The file with one more update that gives the number of the xref stream before it to a
// string, encrypted as every other object (RC4 decrypts any bytes).
std::string withXrefStreamNumberReused(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t mark = pdf.rfind("startxref");
  // Skips the nine letters of "startxref"; stol then passes over the line end and reads the offset
  // of the newest xref section, here an xref stream.
  const long prev = std::stol(pdf.substr(mark + 9));
  std::smatch m;
  const std::string head = pdf.substr(size_t(prev), 4096);
  EXPECT_TRUE(std::regex_search(head, m, std::regex(R"(^\s*(\d+) 0 obj)")));
  // The object header found at that offset carries the xref stream's own number, which the update
  // is going to take over.
  const int reused = std::stoi(m[1]);
  std::smatch root, encrypt, id, size;
  EXPECT_TRUE(std::regex_search(head, root, std::regex(R"(/Root (\d+ \d+ R))")));
  EXPECT_TRUE(std::regex_search(head, encrypt, std::regex(R"(/Encrypt (\d+ \d+ R))")));
  EXPECT_TRUE(std::regex_search(head, id, std::regex(R"(/ID ?\[[^\]]*\])")));
  EXPECT_TRUE(std::regex_search(head, size, std::regex(R"(/Size (\d+))")));
  std::string update = "\n";
  // Taken after the leading newline has been counted, so the offset points at the first digit of
  // the object header.
  const size_t at = pdf.size() + update.size();
  update += std::to_string(reused) + " 0 obj\n(an ordinary string of a later update)\nendobj\n";
  const size_t xref = pdf.size() + update.size();
  char entry[32];
  // A classic xref entry is exactly 20 bytes: ten digits, a space, five digits, a space, the
  // letter, then a space and a newline.
  snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
  // Encrypt and ID are repeated from the previous section because the RC4 file key is computed
  // from both; with another ID the password would no longer fit. Size can stay as it was, since
  // the reused number already lies below it. Prev links back to the xref stream, so the older
  // objects remain reachable.
  update += "xref\n" + std::to_string(reused) + " 1\n" + entry + "trailer\n<< /Size " +
            size[1].str() + " /Root " + root[1].str() + " /Encrypt " + encrypt[1].str() + " " +
            id[0].str() + " /Prev " + std::to_string(prev) + " >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
  const std::string out = file + ".reused.pdf";
  std::ofstream(out, std::ios::binary) << pdf << update;
  return out;
}

}  // namespace

// Xref streams are themselves not encrypted, so a reader has to exempt them from decryption. That
// exemption must not stick to the object number: here a later update gives the same number to an
// ordinary string, which has to be decrypted like any other.
TEST(SecurityHandler, AnObjectTakingAnXrefStreamsNumberIsStillDecrypted) {
  // The string is written as plain text, so decrypting it gives scrambled bytes. That is enough
  // for the test, because qpdf scrambles it in the same way and the two results are compared.
  const Cipher rc4 = {"rc4-128 object streams", "128 --print=none --modify=none --use-aes=n", 3,
                      cipherRC4, "--object-streams=generate"};
  const std::string file = withXrefStreamNumberReused(encrypted(rc4));
  int status = 0;
  parsertest::run("qpdf --check --password='user pw' '" + file + "' >/dev/null 2>&1", &status);
  // Makes sure the offsets and the trailer of the hand-made update are sound before the reader is
  // judged by them.
  ASSERT_EQ(0, status) << "qpdf refuses the fixture";
  OpenedPdf opened(file);
  ASSERT_TRUE(opened.ok());
  // A repaired file would have had its table rebuilt instead of read through the chain of updates,
  // and the case would not be reached.
  ASSERT_FALSE(opened.repaired());
  ASSERT_TRUE(opened.unlock(nullptr, "user pw"));
  EXPECT_EQ("", parsertest::compareWithQpdf(file, &opened, "user pw"));
}
