// The signing pass, judged by openssl (the detached PKCS#7 over the byte ranges), mutool
// (sign -v) and qpdf (the updates' structure).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <kel_test/FreshStreams.h>
#include <sealkit/Certificate.h>
#include <tessel/StringExt.h>

#include "CannotSign.h"
#include "SignedRanges.h"
#include "TestSupport.h"
#include "TestClock.h"
#include "document/Annotation.h"
#include "document/Document.h"
#include "document/FormFields.h"
#include "document/SignatureField.h"
#include "document/Image.h"
#include "document/Info.h"
#include "document/Pages.h"

using namespace Scribo;
using ScriboTest::RunTool;
using ScriboTest::SignaturesOf;
using ScriboTest::TSigned;

namespace {

class Signing : public ::testing::Test {
 protected:
  void SetUp() override { MakeCertificate("cert", ""); }

  // A self-signed certificate and key made by openssl; `extension` adds to the certificate.
  std::unique_ptr<ICertificate> MakeCertificate(const std::string& name, const std::string& extension) {
    const auto key = dir / (name + "-key.pem"), cert = dir / (name + ".pem");
    const auto made = RunTool("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Scribo -days 2 -keyout " +
                              key.string() + " -out " + cert.string() + extension);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return Load(name);
  }

  // The key and certificate made under `name`, read by sealkit.
  std::unique_ptr<ICertificate> Load(const std::string& name) {
    const auto key = dir / (name + "-key.pem"), cert = dir / (name + ".pem");
    return std::unique_ptr<ICertificate>(NSCertificate::FromFiles(
        NSStringExt::Utf8ToWide(key.string()), "", NSStringExt::Utf8ToWide(cert.string()), ""));
  }

  void FillDocument(CDocument& doc, int pages) {
    ASSERT_TRUE(doc.CreateNew());
    for (int i = 0; i < pages; ++i) {
      CPage* page = doc.AddPage();
      ASSERT_TRUE(page);
      page->MoveTo(10, 10);
      page->LineTo(100, 100 + i);
      page->Stroke();
    }
  }

  ScriboTest::ToolResult Verify(const std::string& bytes, const TSigned& sig) {
    return ScriboTest::VerifySigned(bytes, sig, dir.path(), dir / "cert.pem");
  }

  std::unique_ptr<ICertificate> Certificate() { return Load("cert"); }

  ScriboTest::ScratchDir dir;
};

TEST_F(Signing, SignedFileVerifiesAndAChangedByteBreaksIt) {
  auto certificate = Certificate();
  ASSERT_TRUE(certificate);
  CDocument doc;
  FillDocument(doc, 1);
  doc.Sign(TRect{100, 700, 300, 750}, nullptr, certificate.get());
  const auto file = dir / "signed.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));

  const auto check = RunTool("qpdf --check " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string bytes = ScriboTest::ReadFile(file);
  const std::vector<TSigned> sigs = SignaturesOf(bytes);
  ASSERT_EQ(sigs.size(), 1u);
  const TSigned& sig = sigs[0];
  // The ranges cover the whole file except Contents with its "<" and ">".
  EXPECT_EQ(sig.range[0], 0);
  EXPECT_EQ(bytes[sig.range[1]], '<');
  EXPECT_EQ(bytes[sig.range[2] - 1], '>');
  EXPECT_EQ(sig.range[2] - sig.range[1], 30002);
  EXPECT_EQ(sig.range[2] + sig.range[3], static_cast<long long>(bytes.size()));
  EXPECT_FALSE(sig.der.empty());
  const auto verified = Verify(bytes, sig);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  const auto mutool = RunTool("mutool sign -v " + file.string());
  EXPECT_NE(mutool.output.find("Verifying signature"), std::string::npos) << mutool.output;
  EXPECT_NE(mutool.output.find("The document is unchanged since signing."), std::string::npos)
      << mutool.output;
  EXPECT_EQ(mutool.output.find("Digest error"), std::string::npos) << mutool.output;

  // One byte of the page content (inside the first range) changed.
  std::string changed = bytes;
  const size_t at = changed.find("100 100 l");
  ASSERT_NE(at, std::string::npos);
  changed[at] = '2';
  EXPECT_NE(Verify(changed, sig).exitCode, 0);
  const auto changedFile = dir / "changed.pdf";
  ScriboTest::WriteFile(changedFile, changed);
  const auto broken = RunTool("mutool sign -v " + changedFile.string());
  EXPECT_NE(broken.output.find("Digest error: Signature invalidated by change to document."),
            std::string::npos)
      << broken.output;
}

// The first signature fills the signature field the document declares: its widget, page,
// rectangle and name stay, its signer's name and reason go into the signature dictionary
// (and no signing time, which it did not ask for),
// and the tree holds it once, now with V. The second has no declared field left and gets its
// own, named through the form's registry: a text field already holds Sig1 and the declared
// field Sig2, so it takes Sig3. Both verify.
TEST_F(Signing, DeclaredSignatureFieldIsSignedAndTheRestGetTheirOwn) {
  auto certificate = Certificate();
  ASSERT_TRUE(certificate);
  CDocument doc;
  FillDocument(doc, 1);
  CPage* page = doc.GetPage(0);
  ASSERT_TRUE(page);
  CTextField* text = doc.CreateTextField();
  ASSERT_TRUE(text);
  text->AddPageRect(page, 10, 10, 100, 30);
  text->SetTextValue(L"taken");
  text->SetFieldName(std::string("Sig1"));
  CSignatureField* declared = doc.CreateSignatureField();
  ASSERT_TRUE(declared);
  declared->AddPageRect(page, 10, 40, 100, 80);
  declared->SetAppearanceImage(nullptr);
  declared->SetName(L"Zo\u00eb Signer");
  declared->SetReason(L"approved");
  declared->SetFieldName(std::string("Sig2"));
  doc.Sign(TRect{100, 700, 300, 750}, nullptr, certificate.get());
  doc.Sign(TRect{300, 700, 400, 750}, nullptr, certificate.get());
  const auto file = dir / "named.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));

  const auto check = RunTool("qpdf --check " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto fields = RunTool("/usr/bin/python3 " + std::string(KEL_SOURCE_DIR) +
                              "/scribo/document/tests/fields_dump.py " + file.string() + " tree");
  ASSERT_EQ(fields.exitCode, 0) << fields.output;
  EXPECT_NE(fields.output.find("Sig1|bytes|/Tx|"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Sig2|bytes|/Sig|0|<<"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Sig3|bytes|/Sig|0|<<"), std::string::npos) << fields.output;
  // Each field once in the tree and once among the page's widgets; the declared one where it
  // was declared, with what it asked of its signature.
  const auto read = RunTool(
      "/usr/bin/python3 -c \"import pikepdf,sys\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "names = [str(f.T) for f in pdf.Root.AcroForm.Fields]\n"
      "widgets = [str(a.T) for a in pdf.pages[0].Annots]\n"
      "print(sorted(names), sorted(widgets), int(pdf.Root.AcroForm.SigFlags))\n"
      "for f in pdf.Root.AcroForm.Fields:\n"
      "    if f.FT == '/Sig':\n"
      "        v = f.V\n"
      "        print(f.T, [round(float(x)) for x in f.Rect], int(f.F), v.get('/Name', '-'), "
      "v.get('/Reason', '-'), str(v.get('/M', '-'))[:2])\n"
      "\" " + file.string());
  ASSERT_EQ(read.exitCode, 0) << read.output;
  EXPECT_NE(read.output.find("['Sig1', 'Sig2', 'Sig3'] ['Sig1', 'Sig2', 'Sig3'] 3\n"),
            std::string::npos)
      << read.output;
  EXPECT_NE(read.output.find("Sig2 [10, 40, 100, 80] 132 Zo\u00eb Signer approved -\n"),
            std::string::npos)
      << read.output;
  EXPECT_NE(read.output.find("Sig3 [300, 700, 400, 750] 132 - - D:\n"), std::string::npos)
      << read.output;
  const std::string bytes = ScriboTest::ReadFile(file);
  const std::vector<TSigned> sigs = SignaturesOf(bytes);
  ASSERT_EQ(sigs.size(), 2u);
  for (const TSigned& sig : sigs) {
    const auto verified = Verify(bytes.substr(0, sig.range[2] + sig.range[3]), sig);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
  }
  const auto mutool = RunTool("mutool sign -v " + file.string());
  EXPECT_NE(mutool.output.find("The document is unchanged since signing."), std::string::npos)
      << mutool.output;
  EXPECT_EQ(mutool.output.find("Digest error"), std::string::npos) << mutool.output;
}

TEST_F(Signing, EachQueuedSignatureIsOneUpdateCoveringTheEarlierOnes) {
  auto certificate = Certificate();
  ASSERT_TRUE(certificate);
  CDocument doc;
  FillDocument(doc, 2);
  doc.SetSignatureBase(3);
  doc.Sign(TRect{10, 10, 60, 40}, nullptr, certificate.get());
  doc.Sign(TRect{10, 50, 60, 80}, nullptr, certificate.get());
  const auto file = dir / "twice.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));

  const std::string bytes = ScriboTest::ReadFile(file);
  EXPECT_EQ(RunTool("qpdf --check " + file.string()).exitCode, 0);
  const std::vector<TSigned> sigs = SignaturesOf(bytes);
  ASSERT_EQ(sigs.size(), 2u);
  // The first signature ends with the first update; the second covers it and the rest.
  const long long firstEnd = sigs[0].range[2] + sigs[0].range[3];
  EXPECT_LT(firstEnd, static_cast<long long>(bytes.size()));
  EXPECT_EQ(bytes.compare(firstEnd - 6, 6, "%%EOF\n"), 0);
  EXPECT_EQ(sigs[1].range[2] + sigs[1].range[3], static_cast<long long>(bytes.size()));
  for (const TSigned& sig : sigs) {
    const auto verified = Verify(bytes.substr(0, sig.range[2] + sig.range[3]), sig);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
  }
  // mutool: the first is valid with an edit after it (the second update), the second
  // covers everything.
  const auto mutool = RunTool("mutool sign -v " + file.string());
  EXPECT_NE(mutool.output.find("The signature is valid but there have been edits since signing."),
            std::string::npos)
      << mutool.output;
  EXPECT_NE(mutool.output.find("The document is unchanged since signing."), std::string::npos)
      << mutool.output;
  EXPECT_EQ(mutool.output.find("Digest error"), std::string::npos) << mutool.output;
  // Both fields are in the last AcroForm: the second update kept the first one's field.
  const auto json = RunTool("qpdf --json --json-key=acroform " + file.string());
  EXPECT_NE(json.output.find("\"fullname\": \"Sig4\""), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"fullname\": \"Sig5\""), std::string::npos) << json.output;
  // The second update's Prev is the first update's cross-reference.
  const size_t lastStart = bytes.rfind("startxref", firstEnd);
  const long long firstXref = std::stoll(bytes.substr(lastStart + 10));
  EXPECT_NE(bytes.find("/Prev " + std::to_string(firstXref), firstEnd), std::string::npos);

  // A second save signs the document again from its own state.
  const auto again = dir / "again.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(again.string())));
  EXPECT_EQ(SignaturesOf(ScriboTest::ReadFile(again)).size(), 2u);
  EXPECT_EQ(RunTool("qpdf --check " + again.string()).exitCode, 0);
}

// Each field the signing pass makes gets a name of its own: a taken name ("Sig1") moves
// the first on to "Sig2", and the second must not take "Sig2" again (each goes into an
// update of its own, so the registry alone does not know the first).
TEST_F(Signing, TheSigningPassNamesEachOfItsFieldsOnce) {
  auto certificate = Certificate();
  ASSERT_TRUE(certificate);
  CDocument doc;
  FillDocument(doc, 1);
  doc.ReserveFieldName("Sig1");
  doc.Sign(TRect{10, 10, 60, 40}, nullptr, certificate.get());
  doc.Sign(TRect{10, 50, 60, 80}, nullptr, certificate.get());
  const auto file = dir / "names.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));
  const auto json = RunTool("qpdf --json --json-key=acroform " + file.string());
  EXPECT_NE(json.output.find("\"fullname\": \"Sig2\""), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"fullname\": \"Sig3\""), std::string::npos) << json.output;
}

// The appearance image fills the widget: mutool draws the page red inside the rectangle
// only. The signing time is the clock's.
TEST_F(Signing, AppearanceImageIsDrawnInTheWidgetAndTheTimeIsRecorded) {
  auto certificate = Certificate();
  ASSERT_TRUE(certificate);
  SetInfoClockForTests(&ScriboTest::FixedClock);
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CPage* page = doc.AddPage();
  ASSERT_TRUE(page);
  page->SetWidth(200);
  page->SetHeight(200);
  CImageDict* image = doc.CreateImage();
  const uint8_t red[12] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  image->LoadRaw(red, sizeof(red), 2, 2);
  doc.Sign(TRect{100, 100, 200, 200}, image, certificate.get());
  const auto file = dir / "picture.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));
  SetInfoClockForTests(nullptr);

  EXPECT_EQ(RunTool("qpdf --check " + file.string()).exitCode, 0);
  const std::string bytes = ScriboTest::ReadFile(file);
  EXPECT_NE(bytes.find("/M (D:20240305070809+00'00')"), std::string::npos);
  const std::vector<TSigned> sigs = SignaturesOf(bytes);
  ASSERT_EQ(sigs.size(), 1u);
  EXPECT_EQ(Verify(bytes, sigs[0]).exitCode, 0);
  // 200 x 200 points at 36 dpi: 100 x 100 pixels, the upper right quarter red.
  const auto drawn = dir / "page.ppm";
  ASSERT_EQ(RunTool("mutool draw -q -r 36 -o " + drawn.string() + " " + file.string()).exitCode, 0);
  const std::string ppm = ScriboTest::ReadFile(drawn);
  const size_t header = ppm.find("255\n") + 4;
  auto pixel = [&](int x, int y) { return ppm.substr(header + 3 * (y * 100 + x), 3); };
  EXPECT_EQ(pixel(75, 25), std::string("\xFF\x00\x00", 3));
  EXPECT_EQ(pixel(25, 75), std::string("\xFF\xFF\xFF", 3));
}

TEST_F(Signing, WithCrossReferenceStreamsEachUpdateEndsWithOne) {
  auto certificate = Certificate();
  ASSERT_TRUE(certificate);
  CDocument doc;
  FillDocument(doc, 1);
  doc.SetCrossReferenceStream(true);
  doc.Sign(TRect{10, 10, 60, 40}, nullptr, certificate.get());
  const auto file = dir / "streams.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));
  const auto check = RunTool("qpdf --check " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string bytes = ScriboTest::ReadFile(file);
  EXPECT_EQ(bytes.find("\ntrailer"), std::string::npos);
  const std::vector<TSigned> sigs = SignaturesOf(bytes);
  ASSERT_EQ(sigs.size(), 1u);
  EXPECT_EQ(Verify(bytes, sigs[0]).exitCode, 0);
}

// A cross-reference stream is an object of its own, stored unencrypted: no later update may
// use its number again (a reader would take that object's strings as plain). With two
// signatures both the save's stream and the first signature's stream are followed by one.
TEST_F(Signing, WithCrossReferenceStreamsNoObjectTakesAStreamsNumber) {
  CDocument doc;
  FillDocument(doc, 1);
  doc.SetCrossReferenceStream(true);
  doc.SetPasswords(L"owner", L"user");
  doc.Sign(TRect{10, 10, 60, 40}, nullptr, nullptr);
  doc.Sign(TRect{10, 50, 60, 80}, nullptr, nullptr);
  const auto file = dir / "numbers.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));
  const auto check = RunTool("qpdf --check --password=user " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // Every object header of the file, and the numbers of those that are xref streams.
  const std::string bytes = ScriboTest::ReadFile(file);
  std::multiset<long> numbers;
  std::vector<long> streams;
  for (size_t at = bytes.find(" 0 obj\n"); at != std::string::npos;
       at = bytes.find(" 0 obj\n", at + 1)) {
    const size_t start = bytes.rfind('\n', at) + 1;
    const std::string digits = bytes.substr(start, at - start);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long number = std::stol(digits);
    numbers.insert(number);
    const size_t end = std::min(bytes.find("stream", at), bytes.find("endobj", at));
    if (bytes.substr(at, end - at).find("/Type /XRef") != std::string::npos)
      streams.push_back(number);
  }
  ASSERT_EQ(streams.size(), 3u);
  for (long number : streams) EXPECT_EQ(numbers.count(number), 1u) << number;
  const auto json = RunTool("qpdf --json --json-key=acroform --password=user " + file.string());
  EXPECT_NE(json.output.find("\"fullname\": \"Sig1\""), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"fullname\": \"Sig2\""), std::string::npos) << json.output;
}

TEST_F(Signing, ProtectedAndSignedFileOpensAndVerifies) {
  auto certificate = Certificate();
  ASSERT_TRUE(certificate);
  CDocument doc;
  FillDocument(doc, 1);
  doc.SetPasswords(L"owner", L"user");
  doc.Sign(TRect{10, 10, 60, 40}, nullptr, certificate.get());
  const auto file = dir / "both.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));
  const auto check = RunTool("qpdf --check --password=user " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string bytes = ScriboTest::ReadFile(file);
  const std::vector<TSigned> sigs = SignaturesOf(bytes);
  ASSERT_EQ(sigs.size(), 1u);
  EXPECT_EQ(Verify(bytes, sigs[0]).exitCode, 0);
}

TEST_F(Signing, SignatureLargerThanItsReserveFailsTheSaveAndKeepsTheFile) {
  // A certificate with a 16000-character comment: the PKCS#7 that carries it cannot fit.
  auto big = MakeCertificate("big", " -addext nsComment=" + std::string(16000, 'x'));
  ASSERT_TRUE(big);
  CDocument doc;
  FillDocument(doc, 1);
  doc.Sign(TRect{10, 10, 60, 40}, nullptr, big.get());
  const auto file = dir / "kept.pdf";
  ScriboTest::WriteFile(file, "old bytes");
  EXPECT_FALSE(doc.SaveToFile(NSStringExt::Utf8ToWide(file.string())));
  EXPECT_EQ(ScriboTest::ReadFile(file), "old bytes");
}

// A certificate that makes no signature, and a signed file that cannot be reopened: the save
// fails, says why, and the file it would have replaced stays as it was.
TEST_F(Signing, FailedSigningFailsTheSaveAndKeepsTheFile) {
  auto real = Certificate();
  sealkit_testing::CannotSign cannot(real.get());
  const auto file = dir / "kept.pdf";
  const std::wstring path = NSStringExt::Utf8ToWide(file.string());
  {
    CDocument doc;
    FillDocument(doc, 1);
    doc.Sign(TRect{10, 10, 60, 40}, nullptr, &cannot);
    ScriboTest::WriteFile(file, "old bytes");
    EXPECT_FALSE(doc.SaveToFile(path));
    EXPECT_EQ(ScriboTest::ReadFile(file), "old bytes");
    EXPECT_EQ(doc.GetSigningError(), "the certificate made no signature");
    // Appending to the file (no new file made) is cut back as well.
    EXPECT_FALSE(doc.SaveToFile(path, false));
    EXPECT_EQ(ScriboTest::ReadFile(file), "old bytes");
  }
  // The pass reopens the file it wrote: a file that is gone cannot be signed.
  CDocument doc;
  FillDocument(doc, 1);
  doc.Sign(TRect{10, 10, 60, 40}, nullptr, real.get());
  const auto gone = dir / "gone.pdf";
  EXPECT_FALSE(doc.SignAll(NSStringExt::Utf8ToWide(gone.string()), 100, false));
  EXPECT_EQ(doc.GetSigningError(), "the file could not be reopened for signing");
  EXPECT_TRUE(doc.SaveToFile(path));
  EXPECT_TRUE(doc.GetSigningError().empty());
  const std::string bytes = ScriboTest::ReadFile(file);
  ASSERT_EQ(SignaturesOf(bytes).size(), 1u);
  EXPECT_EQ(Verify(bytes, SignaturesOf(bytes)[0]).exitCode, 0);
}

// A failed signing pass says why on the host's error stream, narrow: the host's own output
// on both streams still arrives afterwards.
TEST_F(Signing, AFailedPassIsToldWithoutTakingTheHostsStreams) {
  auto real = Certificate();
  CDocument doc;
  FillDocument(doc, 1);
  doc.Sign(TRect{10, 10, 60, 40}, nullptr, real.get());
  const std::wstring gone = NSStringExt::Utf8ToWide((dir / "gone.pdf").string());
  const kel_test::StreamsSeen seen =
      kel_test::RunInFreshStreams([&] { doc.SignAll(gone, 100, false); });
  EXPECT_EQ(seen.out, kel_test::kHostOutLines);
  EXPECT_EQ(seen.err, std::string("Scribo: signing failed: the file could not be reopened for "
                                  "signing\n") + kel_test::kHostErrLines);
}

TEST_F(Signing, WithoutCertificateOrPagesNothingIsSigned) {
  CDocument empty;
  ASSERT_TRUE(empty.CreateNew());
  auto certificate = Certificate();
  empty.Sign(TRect{0, 0, 10, 10}, nullptr, certificate.get());
  const auto none = dir / "none.pdf";
  ASSERT_TRUE(empty.SaveToFile(NSStringExt::Utf8ToWide(none.string())));
  EXPECT_TRUE(SignaturesOf(ScriboTest::ReadFile(none)).empty());

  CDocument doc;
  FillDocument(doc, 1);
  doc.Sign(TRect{0, 0, 10, 10}, nullptr, nullptr);
  const auto unsignedFile = dir / "unsigned.pdf";
  ASSERT_TRUE(doc.SaveToFile(NSStringExt::Utf8ToWide(unsignedFile.string())));
  const std::string bytes = ScriboTest::ReadFile(unsignedFile);
  const std::vector<TSigned> sigs = SignaturesOf(bytes);
  ASSERT_EQ(sigs.size(), 1u);
  EXPECT_TRUE(sigs[0].der.empty());
  EXPECT_EQ(sigs[0].range[2] + sigs[0].range[3], static_cast<long long>(bytes.size()));
  EXPECT_EQ(RunTool("qpdf --check " + unsignedFile.string()).exitCode, 0);
}

}  // namespace
