/*
 * Checks the dictionary as an ordered hash map: entries keep the order of insertion, a repeated
 * key replaces the value in place, and both tables grow together without losing a key. It also
 * covers sharing between objects through reference counts, and lookups with and without resolving
 * references. Keys are handed over as fresh heap copies, which the dictionary then owns, and so
 * are the payloads of added values.
 */
#include "core/PdfDict.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Memory.h"
#include "core/XRefTable.h"

namespace {

TEST(PdfDict, DuplicateKeyKeepsItsPositionWithTheNewValue) {
  PdfDict dict(nullptr);
  PdfObject value;
  dict.add(copyCString("Length"), value.initInt(1));
  dict.add(copyCString("Filter"), value.initName(copyCString("FlateDecode")));
  dict.add(copyCString("Length"), value.initInt(2));
  EXPECT_EQ(dict.count(), 2);
  EXPECT_STREQ(dict.getKey(0), "Length");
  EXPECT_EQ(dict.getValueRaw(0, &value)->getInt(), 2);
}

TEST(PdfDict, GrowsPastEightAndSixteenEntriesWithEveryKeyFindableInOrder) {
  PdfDict dict(nullptr);
  PdfObject value;
  for (int i = 0; i < 8; ++i)
    dict.add(copyCString(("K" + std::to_string(i)).c_str()), value.initInt(i));
  EXPECT_EQ(dict.capacity(), 8);
  // The bucket count is twice the capacity less one: 8 gives 15, 16 gives 31 and 32 gives 63.
  // Growth happens on the add that finds the table full, here the ninth.
  EXPECT_EQ(dict.bucketCount(), 15);
  dict.add(copyCString("K8"), value.initInt(8));
  EXPECT_EQ(dict.capacity(), 16);
  EXPECT_EQ(dict.bucketCount(), 31);
  for (int i = 9; i < 40; ++i) {
    dict.add(copyCString(("K" + std::to_string(i)).c_str()), value.initInt(i));
    if (i == 16) {
      EXPECT_EQ(dict.capacity(), 32);
      EXPECT_EQ(dict.bucketCount(), 63);
    }
  }
  for (int i = 0; i < 40; ++i) {
    const std::string key = "K" + std::to_string(i);
    EXPECT_STREQ(dict.getKey(i), key.c_str());
    EXPECT_EQ(dict.lookup(key.c_str(), &value)->getInt(), i);
  }
  // Keys are case-sensitive, so "k0" does not find "K0".
  EXPECT_TRUE(dict.lookup("k0", &value)->isNull());
}

TEST(PdfDict, SharedDictionaryOutlivesTheFirstHolder) {
  PdfObject first, second, value;
  first.initDict(static_cast<XRefTable*>(nullptr));
  first.getDict()->add(copyCString("Type"), value.initName(copyCString("Page")));
  first.copy(&second);
  first.free();
  EXPECT_TRUE(second.getDict()->is("Page"));
  PdfObject third;
  // This shares the existing dictionary and must take its own reference, or freeing second would
  // destroy it.
  third.initDict(second.getDict());
  second.free();
  EXPECT_EQ(third.getDict()->count(), 1);
  third.free();
}

TEST(PdfDict, LookupResolvesReferencesAndLookupRawKeepsThem) {
  XRefTable xref;
  PdfDict dict(&xref);
  PdfObject value;
  dict.add(copyCString("P"), value.initRef(4, 0));
  EXPECT_TRUE(dict.lookupRaw("P", &value)->isRef());
  EXPECT_TRUE(dict.lookup("P", &value)->isNull());
  EXPECT_TRUE(dict.getValue(0, &value)->isNull());
}

}  // namespace
