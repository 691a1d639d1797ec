// An object Lectio writes as PdfObjectXml and Scribo reads back is the same object: written
// by Scribo and parsed again by Lectio, it gives the same text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kel_test/HostileStrings.h>
#include <tessel/StringExt.h>

#include "TestSupport.h"
#include "lectio/xml/PdfObjectXml.h"
#include "lectio/core/PdfDict.h"
#include "lectio/xml/tests/ParsedObject.h"
#include "objects/Objects.h"
#include "scribo/xml/ObjectFromXml.h"

namespace {

std::wstring LectioXml(const std::string& pdf) {
  ParsedObject object(pdf);
  return WriteObjectXml(L"Page", object.Get(), 9, 0, false);
}

std::string Octal(int byte) {
  char text[8];
  snprintf(text, sizeof text, "\\%03o", byte);
  return text;
}

// The bytes as a PDF name, every byte escaped.
std::string EscapedName(const std::string& bytes) {
  std::string name = "/";
  char hex[4];
  for (unsigned char b : bytes) {
    snprintf(hex, sizeof hex, "#%02X", b);
    name += hex;
  }
  return name;
}

// The keys of the dictionary that Scribo writes from Lectio's XML of `pdf`, as Lectio
// parses them from Scribo's output.
std::vector<std::string> KeysAfterRoundTrip(const std::string& pdf) {
  Scribo::CDictObject page;
  if (!Scribo::ReadObjectFromXml(&page, LectioXml(pdf))) return {};
  ParsedObject written(ScriboTest::Serialised(&page));
  std::vector<std::string> keys;
  if (!written.Get().isDict()) return keys;
  const PdfDict* dict = written.Get().getDict();
  for (int i = 0; i < dict->count(); ++i) keys.push_back(dict->getKey(i));
  return keys;
}

}  // namespace

// A key of bytes 0x80 and above (UTF-8 text, Latin-1, '#' beside them, each hostile row's
// text as UTF-8) comes back as the same bytes: the element name it becomes is read back
// into those bytes, never into other text.
TEST(ObjectXmlRoundTrip, KeysWithHighBytesComeBackAsTheSameBytes) {
  std::vector<std::string> keys = {"Caf\xC3\xA9", "\xE9t\xE9", "A\x80\xFD\xBF", "\xEF\xBE\x80x",
                                   "x#y\xC3\xA9", "\xE4\xB8\xADkey"};
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    if (row.text.find(L'\0') != std::wstring::npos || kel_test::HoldsLoneSurrogate(row.text))
      continue;  // a name holds no NUL, and UTF-8 no lone surrogate
    if (row.text.size() > 1000) continue;  // past a name's length limit of 127 bytes
    keys.push_back(NSStringExt::WideToUtf8(row.text));
  }
  for (const std::string& key : keys) {
    SCOPED_TRACE(kel_test::HexCodePoints(NSStringExt::Utf8ToWide(key)));
    EXPECT_EQ(KeysAfterRoundTrip("<< " + EscapedName(key) + " 1 >>"),
              std::vector<std::string>{key});
  }
}

TEST(ObjectXmlRoundTrip, EveryKindComesBackAsItWent) {
  std::string everyByte = "(";
  for (int b = 0; b < 256; ++b) everyByte += Octal(b);
  everyByte += ")";
  const std::string rows[] = {
      "<< /Annots [ 4 0 R 5 1 R ] /Contents 6 0 R /MediaBox [ 0 0 612.5 -792 ] /Parent 3 0 R "
      "/Rotate 90 /Type /Page >>",
      "<< /A true /B false /C null /D [ [ ] << >> ] /E (plain text) /F (caf\\351 \\(x\\)) >>",
      "<< /N1 /Odd#80#FE#FF /N2 /Hash#23Tag /N3 /Ctl#01#20x /N4 /\\351t\\351 >>",
      "<< /S1 " + everyByte + " /S2 <FEFF00410042> /S3 (line\\nnext\\ttab\\r) >>",
      "<< /ID [ " + everyByte + " <00> ] >>",
      // Keys that are no XML names and reals five decimals would change, in Scribo's key order.
      "<< /1st 1 /A#20B 2 /Sl#2Fash 4 /Small 0.0000001 /Third -0.333333333 /x:y 3 /#E9t#E9#20x 5 >>",
  };
  for (const std::string& pdf : rows) {
    SCOPED_TRACE(pdf.substr(0, 60));
    const std::wstring xml = LectioXml(pdf);
    Scribo::CDictObject page;
    ASSERT_TRUE(Scribo::ReadObjectFromXml(&page, xml));
    EXPECT_EQ(page.GetObjId(), 9u);
    const std::string written = ScriboTest::Serialised(&page);
    EXPECT_EQ(LectioXml(written), xml) << written;
  }
}
