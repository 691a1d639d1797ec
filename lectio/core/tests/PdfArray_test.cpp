/*
 * Checks that array access never fails: indexes outside the range, and references the table cannot
 * resolve, come back as null objects. The plain getter resolves references, the raw one does not.
 */
#include "core/PdfArray.h"

#include <gtest/gtest.h>

#include "core/XRefTable.h"

namespace {

TEST(PdfArray, OutOfRangeIndexesGiveNull) {
  PdfArray array(nullptr);
  PdfObject value;
  for (int i = 0; i < 20; ++i) array.add(value.initInt(i));
  EXPECT_EQ(array.count(), 20);
  EXPECT_EQ(array.capacity(), 32);
  const int indexes[] = {-1, 20, 1 << 30};
  for (int i : indexes) {
    EXPECT_TRUE(array.get(i, &value)->isNull()) << i;
    EXPECT_TRUE(array.getRaw(i, &value)->isNull()) << i;
  }
  EXPECT_EQ(array.get(19, &value)->getInt(), 19);
}

TEST(PdfArray, GetResolvesThroughTheTableAndGetRawKeepsTheRef) {
  XRefTable xref;
  PdfArray array(&xref);
  PdfObject value;
  array.add(value.initRef(1, 0));
  EXPECT_TRUE(array.getRaw(0, &value)->isRef());
  // Nothing was loaded into the table, so object 1 is unknown and resolves to null.
  EXPECT_TRUE(array.get(0, &value)->isNull());
}

}  // namespace
