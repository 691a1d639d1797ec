// An object Lectio writes as PdfObjectXml and Scribo reads back is the same object: written
// by Scribo and parsed again by Lectio, it gives the same text.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "lectio/xml/PdfObjectXml.h"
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

}  // namespace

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
