/*
 * Pins down the object model: size limits, who owns a value, how references behave, and the exact
 * text each container is written as. Most checks compare serialised text, so a change in spacing
 * or key order shows up here. Ownership is tested partly by what does not happen, since a double
 * delete or a leak appears only under a memory checker.
 */
#include "objects/Objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

using namespace Scribo;

using ScriboTest::Serialised;

TEST(Objects, ValuesAreCutAndClampedToTheirLimits) {
  const std::string longName(200, 'n');
  const std::string longString(70000, 's');
  CNameObject name(longName.c_str());
  CStringObject string(longString.c_str());
  // The constructor sees a C string, so "cd" behind the zero byte is never reached.
  CStringObject zero("ab\0cd");
  // 1e39 is beyond the largest float, about 3.4028235e38, so it is clamped to that value and does
  // not turn into infinity.
  CRealObject huge(1e39);
  CRealObject tiny(-1e39);
  CRealObject infinite(1.0 / 0.0);
  const struct {
    const char* what;
    bool holds;
  } rows[] = {
      {"name keeps 127 bytes", std::string(name.Get()) == longName.substr(0, 127)},
      {"string keeps 65535 bytes", string.GetLength() == 65535},
      {"string stops at a zero byte", zero.GetLength() == 2},
      {"real above the float range", huge.Get() == 3.4028235e38f},
      {"real below the float range", tiny.Get() == -3.4028235e38f},
      {"infinite real", infinite.Get() == 3.4028235e38f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(row.holds);
  }
}

TEST(Objects, ADirectValueLivesInOneContainerOnly) {
  CArrayObject first, second;
  auto* value = new CNumberObject(7);
  first.Add(value);
  // The refusal must not delete the value, because the first array still owns it.
  second.Add(value);
  EXPECT_EQ(first.GetCount(), 1u);
  EXPECT_EQ(second.GetCount(), 0u);
  CDictObject dict;
  dict.Add("Key", value);
  EXPECT_EQ(dict.GetSize(), 0u);

  // Removed values stay parented, so they cannot be stored again.
  CObjectBase* removed = first.Remove(0);
  // Remove hands ownership to the caller, and the refused Add below must leave it there, or the
  // object would be deleted twice.
  std::unique_ptr<CObjectBase> owned(removed);
  second.Add(removed);
  EXPECT_EQ(second.GetCount(), 0u);
}

TEST(Objects, IndirectObjectsAreReferencedAndOutliveTheirContainers) {
  CXref xref(nullptr, 0);
  auto* shared = new CDictObject();
  ASSERT_TRUE(xref.Add(shared));
  {
    // Both dictionaries hold only a proxy to the shared object, and their end at the closing brace
    // must not delete it.
    CDictObject a, b;
    a.Add("Ref", shared);
    b.Add("Ref", shared);
    EXPECT_EQ(a.Get("Ref"), shared);
    // Get follows the reference to its target while GetRaw shows the proxy that is really stored.
    EXPECT_EQ(a.GetRaw("Ref")->GetType(), object_type_PROXY);
    EXPECT_EQ(Serialised(&a), "<<\n/Ref 1 0 R\n>>");
  }
  shared->Add("Still", true);  // alive: the section owns it
  EXPECT_EQ(shared->GetSize(), 1u);
}

TEST(Objects, FullContainersRefuseAndDeleteNewValues) {
  CArrayObject array;
  for (size_t i = 0; i < LIMIT_MAX_ARRAY; ++i) array.Add(static_cast<int32_t>(i));
  array.Add(new CNumberObject(1));  // refused and deleted (the leak checker would notice)
  EXPECT_EQ(array.GetCount(), LIMIT_MAX_ARRAY);

  CDictObject dict;
  for (size_t i = 0; i < LIMIT_MAX_DICT_ELEMENT; ++i) dict.Add("K" + std::to_string(i), 1);
  dict.Add("Extra", 2);
  // The size limit is tested before the key is looked up for replacement, so K0 keeps its first
  // value, 1.
  dict.Add("K0", 3);  // replacing a key of a full dictionary fails too
  EXPECT_EQ(dict.GetSize(), LIMIT_MAX_DICT_ELEMENT);
  EXPECT_EQ(dict.Get("Extra"), nullptr);
  EXPECT_EQ(static_cast<CNumberObject*>(dict.Get("K0"))->Get(), 1);
}

TEST(Objects, DictionariesWriteTheirKeysInByteOrder) {
  CDictObject dict;
  dict.Add("Type", "Page");
  dict.Add("MediaBox", CArrayObject::CreateBox(0, 0, 612, 792));
  dict.Add("Contents", 5);
  dict.Add("Parent", new CNullObject());
  dict.Add("P", true);
  // Keys come out in byte order, not in the order they were added. A key that is the start of
  // another goes first, so P stands before Parent.
  EXPECT_EQ(Serialised(&dict),
            "<<\n/Contents 5\n/MediaBox [ 0 0 612 792 ]\n/P true\n/Parent null\n/Type /Page\n>>");
  // GetKey looks a key up by the address of its value.
  EXPECT_STREQ(dict.GetKey(dict.Get("Contents")), "Contents");
  dict.Remove("Absent");
  dict.Remove("Contents");
  EXPECT_EQ(dict.Get("Contents"), nullptr);
}

TEST(Objects, CopiesKeepReferencesAsPlaceholders) {
  CXref xref(nullptr, 12);
  auto* target = new CDictObject();
  // A section from 12 has no free entry at its start, so the target becomes object 12 itself.
  ASSERT_TRUE(xref.Add(target));
  CArrayObject array;
  array.Add(target);
  array.Add(3);
  // The copy is a separate object owned by the caller. Its reference keeps number and generation,
  // not the target's content.
  std::unique_ptr<CObjectBase> copy(array.Copy());
  EXPECT_EQ(Serialised(copy.get()), "[ 12 0 R 3 ]");
  EXPECT_FALSE(copy->IsIndirect());
  EXPECT_FALSE(copy->IsParented());

  // Copying into a target of the same kind appends to it; another kind is left alone.
  CArrayObject into;
  into.Add(1);
  EXPECT_EQ(array.Copy(&into), &into);
  EXPECT_EQ(Serialised(&into), "[ 1 12 0 R 3 ]");
  CNumberObject number(4);
  CNameObject other("X");
  // With a target of another kind, Copy returns a new object, which the caller has to delete.
  std::unique_ptr<CObjectBase> fresh(number.Copy(&other));
  EXPECT_NE(fresh.get(), &other);
  EXPECT_STREQ(other.Get(), "X");
}

TEST(Objects, ArrayEditsFollowTheirTargets) {
  CArrayObject array;
  auto* a = new CNumberObject(1);
  auto* c = new CNumberObject(3);
  array.Add(a);
  array.Add(c);
  array.Insert(c, new CNumberObject(2));
  EXPECT_EQ(Serialised(&array), "[ 1 2 3 ]");
  // The third argument makes Insert replace the target instead of placing the new value ahead of
  // it.
  array.Insert(a, new CNameObject("One"), true);
  EXPECT_EQ(Serialised(&array), "[ /One 2 3 ]");
  array.Insert(a, new CNumberObject(9));  // no match any more: dropped
  EXPECT_EQ(array.GetCount(), 3u);
  // False adds at the front.
  array.Add(new CNumberObject(0), false);
  EXPECT_EQ(Serialised(&array), "[ 0 /One 2 3 ]");
  EXPECT_EQ(array.Remove(5), nullptr);
  EXPECT_EQ(array.GetCount(), 4u);
  array.Clear();
  EXPECT_EQ(array.GetCount(), 0u);
}

TEST(Objects, RemovingAnOwningReferenceHandsItsPlaceholderOver) {
  CArrayObject array;
  auto* placeholder = new CObjectBase();
  placeholder->SetRef(40, 2);
  // The proxy owns its placeholder, which carries just the number 40 and generation 2 and is
  // registered in no section.
  array.Add(new CProxyObject(placeholder, true));
  EXPECT_EQ(Serialised(&array), "[ 40 2 R ]");
  // Remove returns the placeholder and not the proxy around it, so the caller becomes the owner
  // and must delete it.
  std::unique_ptr<CObjectBase> removed(array.Remove(0));
  EXPECT_EQ(removed.get(), placeholder);
  EXPECT_EQ(array.GetCount(), 0u);
}

TEST(Objects, StreamDictionariesRegisterTheirLength) {
  CXref xref(nullptr, 0);
  auto* dict = new CDictObject(&xref);
  EXPECT_TRUE(dict->IsIndirect());
  // Three entries: the free entry of object 0, the dictionary as 1 and its Length as 2. Since the
  // Length comes after the dictionary, its value is set before it is written itself.
  EXPECT_EQ(xref.GetCount(), 3u);
  dict->GetStream()->WriteStr("BT ET");
  CMemoryStream out;
  out.Write(dict, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.Size()),
            "<<\n/Length 2 0 R\n>>\nstream\r\nBT ET\nendstream");
  EXPECT_EQ(static_cast<CNumberObject*>(dict->Get("Length"))->Get(), 5);

  // A direct Length means no body is written.
  CDictObject plain;
  plain.Add("Length", 5);
  plain.SetStream(nullptr, new CMemoryStream());
  plain.GetStream()->WriteStr("data");
  // A body is present, but with no indirect Length to fill in, only the dictionary appears.
  EXPECT_EQ(Serialised(&plain), "<<\n/Length 5\n>>");
}

// A container stored into itself or into a container below it would own itself: refused,
// everything left as it was (before, each of these recursed to a crash or read freed memory).
TEST(Objects, AContainerIsNeverStoredBelowItself) {
  // Each row tries one way to close a loop, starting from a root "[ 1 [ ] ]", and names the text
  // the root must still have afterwards.
  const struct {
    const char* what;
    void (*make)(CArrayObject& root);
    const char* written;
  } rows[] = {
      {"array into itself", [](CArrayObject& a) { a.Add(&a); }, "[ 1 [ ] ]"},
      {"array inserted into itself",
       [](CArrayObject& a) { a.Insert(a.Get(0), &a); }, "[ 1 [ ] ]"},
      {"array in place of its own element",
       [](CArrayObject& a) { a.Insert(a.Get(0), &a, true); }, "[ 1 [ ] ]"},
      {"array into its child",
       [](CArrayObject& a) { static_cast<CArrayObject*>(a.Get(1))->Add(&a); }, "[ 1 [ ] ]"},
      {"array into a dictionary below it",
       [](CArrayObject& a) {
         // The new dictionary itself is stored without trouble; only the step back up to the root
         // is refused, so the expected text shows an empty dictionary in the inner array.
         auto* dict = new CDictObject();
         static_cast<CArrayObject*>(a.Get(1))->Add(dict);
         dict->Add("Up", &a);
       },
       "[ 1 [ <<\n>> ] ]"},
      {"array copied into itself", [](CArrayObject& a) { a.Copy(&a); }, "[ 1 [ ] ]"},
      {"child copied into itself",
       [](CArrayObject& a) { a.Get(1)->Copy(a.Get(1)); }, "[ 1 [ ] ]"},
      {"array through an owning reference",
       [](CArrayObject& a) {
         auto* proxy = new CProxyObject(&a, true);
         a.Add(proxy);
         // The refused proxy stays with the caller. It has to give up the root before it is
         // deleted, or it would delete the root that the test still holds.
         proxy->Disown();
         delete proxy;
       },
       "[ 1 [ ] ]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // On the heap and not parented, as a root value is.
    auto root = std::make_unique<CArrayObject>();
    root->Add(1);
    root->Add(new CArrayObject());
    row.make(*root);
    EXPECT_EQ(Serialised(root.get()), row.written);
  }

  // The same rule for dictionaries: neither Self nor Up may appear in the text, and copying a
  // dictionary into itself changes nothing.
  CDictObject dict;
  dict.Add("Self", &dict);
  auto* child = new CDictObject();
  dict.Add("Child", child);
  child->Add("Up", &dict);
  dict.Copy(&dict);
  child->Copy(child);
  EXPECT_EQ(Serialised(&dict), "<<\n/Child <<\n>>\n>>");
}
