// The signatures of a document found while it opens reach the page with the load end.
#include "ApplyTestSupport.h"
#include "ConvertingViews.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLSigner.h>

#include <kel_test/TestData.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace NSEditorApi;
using views_testing::ReadBytes;
namespace fs = std::filesystem;

namespace {

// Prepares one document in two forms, unsigned and signed with a freshly made certificate, for
// tests that open them in an editor view and read what the page is told. The signer's name given
// here is the one expected in the list.
class OpenSignatures : public views_testing::ConvertingViews {
 protected:
  void SetUp() override {
    ConvertingViews::SetUp();
    const fs::path keys = m_scratch.Path() / "keys";
    fs::create_directories(keys);
    // A failed assertion leaves only SetUp, but GoogleTest then skips the test body, so no test
    // runs with missing files.
    ASSERT_TRUE(apply_testing::MakeCertificate((keys / "a.crt").string(),
                                               (keys / "a.key").string(), "Opened Signer"));
    std::unique_ptr<ICertificate> certificate(NSCertificate::FromFiles(
        (keys / "a.key").wstring(), "", (keys / "a.crt").wstring(), ""));
    ASSERT_NE(certificate, nullptr);

    // LibreOffice's document from the project's own test data, signed as a whole.
    const std::string plain =
        ReadBytes(kel_test::OwnTestData() / "office-formats" / "hello.docx");
    ASSERT_FALSE(plain.empty());
    m_unsigned = m_scratch.Path() / "plain.docx";
    std::ofstream(m_unsigned, std::ios::binary) << plain;
    COOXMLSigner signer(reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<unsigned int>(plain.size()), certificate.get());
    unsigned char* data = nullptr;
    unsigned int length = 0;
    ASSERT_EQ(signer.Sign(data, length), 0);
    // The buffer from Sign is the caller's to free. The later write can still use data, because
    // the owner lives until SetUp ends.
    std::unique_ptr<unsigned char[]> owned(data);
    m_signed = m_scratch.Path() / "signed.docx";
    // Written with an explicit length, since a zip holds NUL bytes that would end a C string.
    std::ofstream(m_signed, std::ios::binary).write(reinterpret_cast<const char*>(data), length);
  }

  // Opens a copy of the file as format and answers the signature list of its load end.
  std::string SignatureListAtLoadEnd(const fs::path& file, int format) {
    // The counter gives each opening its own file, open0.docx, open1.docx and so on; copy_file
    // fails when the target already exists.
    const fs::path copy = m_scratch.Path() / ("open" + std::to_string(m_opened++) +
                                              file.extension().string());
    fs::copy_file(file, copy);
    CefRefPtr<CefProcessMessage> end = OpenAndLoad(AddEditor(), copy, format);
    // A text of its own, because an empty string is the expected answer of the unlisted cases and
    // a failed opening must not pass for one.
    if (!end) return "no load end";
    return end->GetArgumentList()->GetString(3).ToString();
  }

  fs::path m_signed, m_unsigned;
  int m_opened = 0;
};

TEST_F(OpenSignatures, TheLoadEndListsTheSignaturesOfTheOpenedPackage) {
  const fs::path damaged = m_scratch.Path() / "damaged.docx";
  std::string bytes = ReadBytes(m_signed);
  // A zip keeps its central directory at the end, so the first half still starts like a package
  // but cannot be read as one.
  bytes.resize(bytes.size() / 2);  // the central directory is gone
  std::ofstream(damaged, std::ios::binary) << bytes;

  const struct {
    const char* what;
    const fs::path* file;
    int format;
    bool support;
    bool listed;
  } cases[] = {
      {"signed package", &m_signed, 65, true, true},
      {"signed package without signature support", &m_signed, 65, false, false},
      {"package without signatures", &m_unsigned, 65, true, false},
      {"signed package opened as a format that is not signed", &m_signed, 69, true, false},
      {"damaged package", &damaged, 65, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before each opening, so no case inherits the value of the one before it.
    m_manager.m_oSettings.signatureSupport = c.support;
    const std::string list = SignatureListAtLoadEnd(*c.file, c.format);
    if (!c.listed) {
      EXPECT_EQ(list, "");
      continue;
    }
    // rfind with position 0 can match only at the start, which makes this a prefix check: one
    // signature, with the signer's name first in its entry. What follows the name is left open.
    EXPECT_EQ(list.rfind("{\"count\":1, \"data\":[{\"name\":\"Opened Signer\"", 0), 0u) << list;
    EXPECT_NE(list.find("\"valid\":0"), std::string::npos) << list;
  }
}

}  // namespace
