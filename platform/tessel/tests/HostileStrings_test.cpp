// The shared hostile strings across tessel's text boundaries: XML text and attributes
// written by the one escaper and read back, zip entry names, and JSON/script string
// literals. Each arrives unchanged, or is refused, or (the XML escaper, which cannot
// refuse) loses exactly the characters that XML 1.0 cannot carry.
#include <kel_test/HostileStrings.h>

#include <tessel/JsonReader.h>
#include <tessel/ScriptLiteral.h>
#include <tessel/StringExt.h>
#include <tessel/StringUtils.h>
#include <tessel/Xml.h>
#include <tessel/ZipBuffer.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The text without what XML 1.0 cannot hold: controls other than TAB, LF and CR, and
// surrogates.
std::wstring XmlCarriable(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    const bool control = c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r';
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    if (!control && !surrogate && c != 0xFFFE && c != 0xFFFF) out += c;
  }
  return out;
}

TEST(HostileStrings, XmlTextAndAttributesReadBackAsWritten) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    const std::wstring xml = L"<r a=\"" + NSStringUtils::EncodeXmlAttribute(row.text) + L"\">" +
                             NSStringUtils::EncodeXmlString(row.text) + L"</r>";
    XmlUtils::CXmlNode root;
    ASSERT_TRUE(root.FromXmlString(xml));
    EXPECT_EQ(root.GetAttribute(L"a"), XmlCarriable(row.text));
    EXPECT_EQ(root.GetText(), XmlCarriable(row.text));
  }
}

TEST(HostileStrings, ScriptLiteralsReadBackAsJson) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    const std::string utf8 = NSStringExt::WideToUtf8(row.text);
    const std::string literal = JsStringLiteral(utf8);
    CJsonReader reader(literal);
    std::string read;
    ASSERT_TRUE(reader.ReadString(&read)) << literal.substr(0, 80);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(NSStringExt::Utf8ToWide(read), kel_test::WithSurrogatesReplaced(row.text));
  }
}

// A zip entry keeps the very name it was added under, or the archive refuses it: never a
// name shortened at a NUL.
TEST(HostileStrings, ZipEntryNamesComeBackAsAdded) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    const std::string name = "word/" + NSStringExt::WideToUtf8(row.text) + ".xml";
    CZipBuffer zip;
    const unsigned char body[] = {'x'};
    zip.addFile(name, body, 1);
    unsigned char* data = nullptr;
    unsigned int length = 0;
    if (!zip.save(data, length)) continue;  // refused as a whole
    CZipBuffer read(data, length, true);
    ASSERT_TRUE(read.isOpen()) << read.openError();
    for (const std::string& path : read.getPaths()) EXPECT_EQ(path, name);
  }
}

}  // namespace
