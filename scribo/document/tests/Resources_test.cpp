/*
 * Checks that a resources dictionary names each object once per kind, numbering in order of first
 * request and repeating the name when asked again. It also covers names given by the caller and
 * the choice between an indirect and an inline dictionary.
 */
#include "document/Resources.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "objects/Xref.h"

using namespace Scribo;

TEST(ResourcesDict, NamesFontsAndStatesOnceEach) {
  CXref xref(nullptr, 0);
  auto* resources = new CResourcesDict(&xref, false, true);
  EXPECT_TRUE(resources->IsIndirect());
  auto* one = new CDictObject();
  auto* two = new CDictObject();
  xref.Add(one);
  xref.Add(two);
  EXPECT_STREQ(resources->GetFontName(one), "F1");
  EXPECT_STREQ(resources->GetFontName(two), "F2");
  EXPECT_STREQ(resources->GetFontName(one), "F1");
  EXPECT_EQ(resources->GetFontName(nullptr), nullptr);
  EXPECT_STREQ(resources->GetExtGrStateName(one), "E1");
  resources->AddXObjectWithName("Img7", two);
  // The dictionary took number 1 and the first object 2, so the second is 3.
  EXPECT_EQ(ScriboTest::Serialised(resources->Get("XObject")), "<<\n/Img7 3 0 R\n>>");
  EXPECT_NE(
      ScriboTest::Serialised(resources).find("/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]"),
      std::string::npos);

  CResourcesDict inlineDict(&xref, true, false);
  EXPECT_FALSE(inlineDict.IsIndirect());
  EXPECT_EQ(inlineDict.Get("ProcSet"), nullptr);
}
