/*
 * Checks how a pointer list's capacity grows and shrinks while its items keep their order.
 */
#include "core/GPtrList.h"

#include <gtest/gtest.h>

namespace {

TEST(GPtrList, GrowsByDoublingOrByItsIncrement) {
  int items[40];
  GPtrList doubling;
  GPtrList stepped(4, 3);
  for (int i = 0; i < 9; ++i) {
    doubling.append(&items[i]);
    stepped.append(&items[i]);
  }
  EXPECT_EQ(doubling.capacity(), 16);
  // Starting at 4 and adding 3 each time gives 4, 7, 10.
  EXPECT_EQ(stepped.capacity(), 10);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(doubling.get(i), &items[i]);
}

TEST(GPtrList, AppendAllKeepsOrderAndRemoveAtShrinks) {
  int items[20];
  GPtrList a, b;
  for (int i = 0; i < 6; ++i) a.append(&items[i]);
  for (int i = 6; i < 20; ++i) b.append(&items[i]);
  a.appendAll(&b);
  ASSERT_EQ(a.count(), 20);
  EXPECT_EQ(a.capacity(), 32);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(a.get(i), &items[i]);
  while (a.count() > 3) {
    // The front item follows from the count: 20 left means items[0], 19 means items[1].
    void* expected = &items[20 - a.count()];
    EXPECT_EQ(a.removeAt(0), expected);
  }
  EXPECT_EQ(a.get(0), &items[17]);
  EXPECT_LE(a.capacity(), 8);
}

}  // namespace
