/*
 * Checks the tagged value type that carries every PDF object: copying, freeing, printing, type
 * tests and fetching. Values are compared by their printed form, which works for all kinds alike.
 * Payloads are owned by hand: copy() gives the target its own share, free() releases it and turns
 * the object into "none", and plain assignment only moves the bits.
 */
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/GString.h"
#include "core/MemStream.h"
#include "core/Memory.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"

namespace {

// Prints into a growing memory buffer. The text and size are final only after fclose, and the
// buffer comes from the C library, so it goes back through free and not through memFree.
std::string printed(const PdfObject& obj) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  obj.print(f);
  std::fclose(f);
  std::string out(text, size);
  std::free(text);
  return out;
}

// One object of every kind, each owning its payload.
void makeEveryKind(PdfObject (&objects)[14]) {
  // Static because the stream object created below refers to these bytes after the function has
  // returned.
  static const char bytes[] = "stream data";
  objects[0].initBool(true);
  objects[1].initInt(-7);
  objects[2].initReal(2.5);
  objects[3].initString(new GString("(s)"));
  objects[4].initName(copyCString("N"));
  objects[5].initNull();
  objects[6].initArray(nullptr);
  PdfObject element;
  objects[6].getArray()->add(element.initInt(1));
  objects[7].initDict(static_cast<XRefTable*>(nullptr));
  PdfObject dictObj;
  objects[8].initStream(new MemStream(bytes, 0, 11, dictObj.initNull()));
  objects[9].initRef(3, 0);
  objects[10].initCmd(copyCString("BT"));
  objects[11].initError();
  objects[12].initEOF();
}

TEST(PdfObject, CopyAndFreeEveryKindLeavesIndependentValues) {
  PdfObject objects[14];
  makeEveryKind(objects);
  const char* const names[] = {"boolean",    "integer", "real", "string", "name",  "null", "array",
                               "dictionary", "stream",  "ref",  "cmd",    "error", "eof",  "none"};
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(names[i]);
    PdfObject copy;
    objects[i].copy(&copy);
    EXPECT_STREQ(copy.getTypeName(), names[i]);
    // The text is taken before the original is freed and compared with the copy afterwards, so a
    // copy that merely borrowed the payload would show up here.
    const std::string before = printed(objects[i]);
    objects[i].free();
    EXPECT_STREQ(objects[i].getTypeName(), "none");
    EXPECT_EQ(printed(copy), before);
    copy.free();
  }
}

TEST(PdfObject, PrintsInPdfLikeSyntax) {
  PdfObject array;
  array.initArray(nullptr);
  PdfObject item;
  // item can be filled again without a free because add() takes over its payload; freeing it as
  // well would release the string or name twice.
  array.getArray()->add(item.initInt(1));
  array.getArray()->add(item.initString(new GString("ab")));
  array.getArray()->add(item.initName(copyCString("N")));
  array.getArray()->add(item.initRef(3, 0));
  EXPECT_EQ(printed(array), "[1 (ab) /N 3 0 R]");
  array.free();

  PdfObject dict;
  dict.initDict(static_cast<XRefTable*>(nullptr));
  dict.getDict()->add(copyCString("Type"), item.initName(copyCString("Page")));
  EXPECT_EQ(printed(dict), "<< /Type /Page >>");
  // The name is compared with the dictionary's Type entry, and the whole name must match.
  EXPECT_TRUE(dict.isDict("Page"));
  EXPECT_FALSE(dict.isDict("Pages"));
  dict.free();

  // The init calls return the object itself, so each row copies a temporary. That is fine for
  // these kinds, since none of them owns memory and nothing needs freeing.
  const struct {
    PdfObject obj;
    const char* text;
  } simple[] = {{*PdfObject().initBool(false), "false"}, {*PdfObject().initReal(0.5), "0.5"},
                {*PdfObject().initNull(), "null"},       {*PdfObject().initError(), "<error>"},
                {*PdfObject().initEOF(), "<EOF>"},       {PdfObject(), "<none>"}};
  for (const auto& c : simple) EXPECT_EQ(printed(c.obj), c.text);
}

TEST(PdfObject, FetchOfARefWithoutTableGivesTheRef) {
  PdfObject ref, out;
  ref.initRef(12, 3);
  // With no table to look in, the reference is handed back unresolved, number and generation
  // intact.
  ref.fetch(nullptr, &out);
  ASSERT_TRUE(out.isRef());
  EXPECT_EQ(out.getRefNum(), 12);
  EXPECT_EQ(out.getRefGen(), 3);
}

TEST(PdfObject, NumberAndNameTestsCompareValues) {
  PdfObject obj;
  EXPECT_EQ(obj.initInt(4)->getNum(), 4.0);
  EXPECT_TRUE(obj.isNum());
  // The integer held before owns nothing, so it may be overwritten without a free; the name does
  // own memory and is freed before the next init.
  obj.initName(copyCString("Fl"));
  EXPECT_TRUE(obj.isName("Fl"));
  EXPECT_FALSE(obj.isName("F"));
  obj.free();
  obj.initCmd(copyCString("Tj"));
  EXPECT_TRUE(obj.isCmd("Tj"));
  obj.free();
}

}  // namespace
