/*
 * Checks a hash table from GString keys to ints or pointers: who frees the keys, how equal keys
 * behave, how the table grows and how it is iterated. Equal keys act as a stack, where lookup and
 * remove see the newest entry first. The random test holds the table to that rule by running the
 * same operations on a standard map of vectors.
 */
#include "core/GHashTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/GString.h"

namespace {

// Leaks and double frees of keys are judged by the sanitizer build.
TEST(GHashTable, OwningTableFreesKeysAndReplaceIntFreesThePassedKey) {
  GHashTable table(true);
  table.addInt(new GString("a"), 1);
  table.addInt(new GString("b"), 2);
  // "a" exists, so only its value changes; "c" does not, so the next call adds it. That leaves a,
  // b and c, hence the length of 3.
  table.replaceInt(new GString("a"), 10);
  table.replaceInt(new GString("c"), 3);
  EXPECT_EQ(table.lookupInt("a"), 10);
  EXPECT_EQ(table.lookupInt("c"), 3);
  EXPECT_EQ(table.getLength(), 3);
  EXPECT_EQ(table.removeInt("b"), 2);
  // Removing a missing key gives 0, the same as a stored 0 would.
  EXPECT_EQ(table.removeInt("b"), 0);
}

TEST(GHashTable, DuplicateKeysStayAndTheNewerWins) {
  GHashTable table(true);
  int first = 1, second = 2;
  table.add(new GString("k"), &first);
  table.add(new GString("k"), &second);
  EXPECT_EQ(table.getLength(), 2);
  EXPECT_EQ(table.lookup("k"), &second);
  // Only compared with the stored keys, so it can live on the stack.
  GString key("k");
  EXPECT_EQ(table.remove(&key), &second);
  EXPECT_EQ(table.lookup(&key), &first);
  EXPECT_EQ(table.lookup("absent"), nullptr);
}

TEST(GHashTable, GrowsOnTheEighthAddAndKeepsEveryEntryReachable) {
  GHashTable table(true);
  for (int i = 0; i < 7; ++i) table.addInt(GString::format("key{0:d}", i), i);
  // Seven entries still fit in seven buckets; the eighth makes it 2 * 7 + 1 = 15.
  EXPECT_EQ(table.getBucketCount(), 7);
  table.addInt(new GString("key7"), 7);
  EXPECT_EQ(table.getBucketCount(), 15);
  for (int i = 8; i < 100; ++i) table.addInt(GString::format("key{0:d}", i), i);
  std::map<std::string, int> seen;
  GHashIterator* iter;
  table.startIteration(&iter);
  GString* key;
  int value;
  while (table.getNext(&iter, &key, &value)) seen[key->cstr()] = value;
  // getNext clears the iterator when it runs out, so a finished loop needs no endIteration.
  EXPECT_EQ(iter, nullptr);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen["key" + std::to_string(i)], i);
}

TEST(GHashTable, NewerOfEqualKeysWinsAfterEveryNumberOfGrowths) {
  // Growing moves the entries to new buckets. If a move reversed equal keys, a second one would
  // put them right again, so a single size could hide the mistake. With the two "a" entries, 6
  // others reach the eighth add.
  for (int others = 6; others < 200; ++others) {
    GHashTable table(true);
    table.addInt(new GString("a"), 1);
    table.addInt(new GString("a"), 2);
    for (int i = 0; i < others; ++i) table.addInt(GString::format("o{0:d}", i), i);
    EXPECT_EQ(table.lookupInt("a"), 2) << others;
    EXPECT_EQ(table.removeInt("a"), 2) << others;
    EXPECT_EQ(table.lookupInt("a"), 1) << others;
  }
}

// Each key maps to the stack of its values, newest last.
using Model = std::map<std::string, std::vector<int>>;

void applyRandomOperation(std::mt19937& rng, GHashTable& table, Model& model) {
  const std::string key = "k" + std::to_string(rng() % 300);
  // At least 1, because 0 stands for a missing key.
  const int value = static_cast<int>(rng() % 1000000) + 1;
  std::vector<int>& values = model[key];
  const int expected = values.empty() ? 0 : values.back();
  // Four of the eight outcomes add and two remove, so the table keeps growing.
  switch (rng() % 8) {
    case 0:
    case 1:
      ASSERT_EQ(table.removeInt(key.c_str()), expected) << key;
      if (!values.empty()) values.pop_back();
      break;
    case 2:
      table.replaceInt(new GString(key.c_str()), value);
      // Replacing touches only the newest value and leaves older ones beneath it.
      if (values.empty()) values.push_back(value);
      else values.back() = value;
      break;
    case 3:
      ASSERT_EQ(table.lookupInt(key.c_str()), expected) << key;
      break;
    default:
      table.addInt(new GString(key.c_str()), value);
      values.push_back(value);
  }
}

TEST(GHashTable, AgreesWithAStandardModelOverRandomOperationsAndGrowths) {
  // Fixed seeds repeat the same operations on every run, so a failure can be reproduced.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    GHashTable table(true);
    Model model;
    for (int step = 0; step < 4000; ++step) {
      applyRandomOperation(rng, table, model);
      // A failed ASSERT leaves only the helper, so the loop has to stop itself.
      if (HasFatalFailure()) return;
    }
    size_t total = 0;
    for (const auto& [key, values] : model) {
      total += values.size();
      EXPECT_EQ(table.lookupInt(key.c_str()), values.empty() ? 0 : values.back()) << seed << key;
    }
    EXPECT_EQ(table.getLength(), static_cast<int>(total)) << seed;
    EXPECT_GT(table.getBucketCount(), 7 * 2 * 2 * 2) << seed;
  }
}

TEST(GHashTable, KeysWithNulBytesAreWholeKeys) {
  GHashTable table(true);
  // The length is passed because a C string would end at the NUL.
  table.addInt(new GString("a\0b", 3), 1);
  GString full("a\0b", 3);
  EXPECT_EQ(table.lookupInt(&full), 1);
  EXPECT_EQ(table.lookupInt("a"), 0);
}

TEST(GHashTable, EndIterationReleasesAnUnfinishedIterator) {
  // With false the keys stay the caller's, which is why a stack key is allowed.
  GHashTable table(false);
  GString key("x");
  table.addInt(&key, 1);
  GHashIterator* iter;
  table.startIteration(&iter);
  table.endIteration(&iter);
  EXPECT_EQ(iter, nullptr);
}

}  // namespace
