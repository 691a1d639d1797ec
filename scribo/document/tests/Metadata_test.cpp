/*
 * Builds XMP packets and metadata streams and checks them both as text and through xmllint. The
 * creator tool name depends on an environment variable, which the tests change through a scoped
 * guard, so its value reaches ProducerName and from there the packet. The last test follows a
 * stream from the information dictionary to its written bytes.
 */
#include "document/Metadata.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "document/Info.h"
#include "objects/Xref.h"

using namespace Scribo;

namespace {

// Sets or, given null, removes the variable for its own lifetime and then puts back what was
// there. The environment belongs to the whole process, so without this a test would affect those
// run after it.
class ApplicationName {
 public:
  explicit ApplicationName(const char* value) {
    // The value is copied because the pointer from getenv may become invalid once setenv runs.
    // `m_had` keeps a variable that was set but empty apart from one that was missing.
    if (const char* old = std::getenv("APPLICATION_NAME")) m_saved = old, m_had = true;
    if (value)
      setenv("APPLICATION_NAME", value, 1);
    else
      unsetenv("APPLICATION_NAME");
  }
  ~ApplicationName() {
    if (m_had)
      setenv("APPLICATION_NAME", m_saved.c_str(), 1);
    else
      unsetenv("APPLICATION_NAME");
  }

 private:
  std::string m_saved;
  bool m_had = false;
};

}  // namespace

TEST(Metadata, CreatorToolComesFromTheEnvironment) {
  {
    // The inner block ends this guard before the next one is made, so each saves and restores the
    // same outer value.
    ApplicationName unset(nullptr);
    EXPECT_EQ(ProducerName(), "Vantor/7.2.2.36");
  }
  ApplicationName set("Kr\xC3\xB6te");
  EXPECT_EQ(ProducerName(), "Kr\xC3\xB6te/7.2.2.36");
}

TEST(Metadata, PacketIsWellFormedXmlEvenWithReservedCharacters) {
  ScriboTest::ScratchDir dir;
  // Holds all five characters that XML reserves, in a value that goes into the packet.
  ApplicationName name("A<&>\"'B");
  const struct { bool pdfa; } rows[] = {{false}, {true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pdfa);
    const std::string packet = CMetadata::BuildPacket("P<roducer> & co", ProducerName(),
                                                      "2024-03-05T07:08:09+00:00", row.pdfa);
    const auto path = dir / "packet.xml";
    ScriboTest::WriteFile(path, packet);
    const auto lint = ScriboTest::RunTool("xmllint --noout " + path.string());
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    // string() yields the text with entities resolved, so the result must equal the raw input.
    // Matching on local-name() avoids having to register the namespace prefixes; the newline is
    // xmllint's own.
    const auto producer = ScriboTest::RunTool(
        "xmllint --xpath \"string(//*[local-name()='Producer'])\" " + path.string());
    EXPECT_EQ(producer.output, "P<roducer> & co\n");
    const auto tool = ScriboTest::RunTool(
        "xmllint --xpath \"string(//*[local-name()='CreatorTool'])\" " + path.string());
    EXPECT_EQ(tool.output, "A<&>\"'B/7.2.2.36\n");
    EXPECT_EQ(packet.find("<pdfaid:conformance>B</pdfaid:conformance>") != std::string::npos,
              row.pdfa);
    // Without PDF/A the description must close directly after the modification date, with no
    // identification block between them.
    if (!row.pdfa) {
      EXPECT_NE(packet.find("</xmp:ModifyDate></rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>"),
                std::string::npos);
    }
  }
}

TEST(Metadata, StreamIsUncompressedWithItsLength) {
  CXref xref(nullptr, 0);
  auto* info = new CInfoDict(&xref);
  info->SetInfo(InfoProducer, "Scribo");
  auto* metadata = new CMetadata(&xref, info);
  ASSERT_TRUE(metadata->IsIndirect());
  CMemoryStream out;
  out.Write(metadata, nullptr);
  const std::string text = ScriboTest::Contents(&out);
  // Left unfiltered, the XML can be found by programs that scan a file for it without parsing PDF.
  EXPECT_EQ(text.find("/Filter"), std::string::npos);
  EXPECT_NE(text.find("/Subtype /XML\n/Type /Metadata\n"), std::string::npos);
  EXPECT_NE(text.find("<pdf:Producer>Scribo</pdf:Producer>"), std::string::npos);
  EXPECT_EQ(static_cast<CNumberObject*>(metadata->Get("Length"))->Get(),
            static_cast<int32_t>(metadata->GetStream()->Size()));
}
