// The PDF object model: every value Scribo writes is first built as a tree of these objects.
//
// Ownership: a container owns every value stored in it except indirect objects, which belong
// to the cross-reference section that registered them (CXref). A container never stores an
// indirect object itself but a non-owning CProxyObject to it. Storing a value marks it as
// parented for good, so one direct value lives in at most one container.
//
// Refusals are silent, never errors: a value beyond a container's limit is deleted (unless it
// is indirect), a value that already has a parent is ignored and stays where it is, lookups of
// absent entries answer null. The limits bound what this library builds; an existing file's
// values are kept whole (the Whole setters and adders), and so are their copies. One thread
// at a time; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Scribo {

class CStream;
class CXref;

enum EObjectType {
  object_type_UNKNOWN = 1,  // placeholder: only a number and a generation
  object_type_NULL = 2,
  object_type_BOOLEAN = 3,
  object_type_NUMBER = 4,
  object_type_REAL = 5,
  object_type_NAME = 6,
  object_type_STRING = 7,
  object_type_BINARY = 8,
  object_type_ARRAY = 16,
  object_type_DICT = 17,
  object_type_PROXY = 18,
};

enum EDictType {
  dict_type_UNKNOWN = 0,
  dict_type_FONT = 1,
  dict_type_CATALOG = 2,
  dict_type_PAGES = 3,
  dict_type_PAGE = 4,
  dict_type_XOBJECT = 5,
  dict_type_ANNOTATION = 8,
  dict_type_ENCRYPT = 9,
  dict_type_EXT_GSTATE = 10,
  dict_type_METADATA = 12,
  dict_type_SIGNATURE = 13,
};

// Object flags.
constexpr uint32_t OTYPE_HIDDEN = 0x1;
constexpr uint32_t OTYPE_INDIRECT = 0x4;
constexpr uint32_t OTYPE_PARENTED = 0x8;

constexpr size_t LIMIT_MAX_NAME_LEN = 127;
constexpr size_t LIMIT_MAX_STRING_LEN = 65535;
constexpr size_t LIMIT_MAX_ARRAY = 8191;
constexpr size_t LIMIT_MAX_DICT_ELEMENT = 4095;
constexpr float LIMIT_MAX_REAL = 3.4028235e38f;

// Base of every value; on its own a placeholder (kind 1) that carries only the number and
// generation of an object of an existing file.
class CObjectBase {
 public:
  CObjectBase() = default;
  CObjectBase(const CObjectBase&) = delete;
  CObjectBase& operator=(const CObjectBase&) = delete;
  virtual ~CObjectBase() = default;

  virtual int GetType() const { return object_type_UNKNOWN; }
  // A copy of this value, written into `target` when it is of the same kind (a target of
  // another kind is left untouched), else a new object the caller owns. The copy is neither
  // indirect nor parented; referenced objects are never copied.
  virtual CObjectBase* Copy(CObjectBase* target = nullptr) const;

  uint32_t GetObjId() const { return m_unObjId; }
  uint32_t GetGenNo() const { return m_unGenNo; }
  void SetObjId(uint32_t id) { m_unObjId = id; }
  void SetGenNo(uint32_t gen) { m_unGenNo = gen; }
  void SetRef(uint32_t id, uint32_t gen) {
    m_unObjId = id;
    m_unGenNo = gen;
  }

  bool IsIndirect() const { return m_unFlags & OTYPE_INDIRECT; }
  bool IsParented() const { return m_unFlags & OTYPE_PARENTED; }
  bool IsHidden() const { return m_unFlags & OTYPE_HIDDEN; }
  void SetIndirect() { m_unFlags |= OTYPE_INDIRECT; }
  void SetParented() { m_unFlags |= OTYPE_PARENTED; }
  void SetHidden() { m_unFlags |= OTYPE_HIDDEN; }

 private:
  uint32_t m_unFlags = 0;
  uint32_t m_unObjId = 0;
  uint32_t m_unGenNo = 0;
};

// Deletes a value unless a cross-reference section owns it.
void DeleteUnlessIndirect(CObjectBase* object);

class CNullObject : public CObjectBase {
 public:
  int GetType() const override { return object_type_NULL; }
  CObjectBase* Copy(CObjectBase* target = nullptr) const override;
};

class CBoolObject : public CObjectBase {
 public:
  explicit CBoolObject(bool value = false) : m_bValue(value) {}
  int GetType() const override { return object_type_BOOLEAN; }
  CObjectBase* Copy(CObjectBase* target = nullptr) const override;
  bool Get() const { return m_bValue; }
  void Set(bool value) { m_bValue = value; }

 private:
  bool m_bValue;
};

class CNumberObject : public CObjectBase {
 public:
  explicit CNumberObject(int32_t value = 0) : m_nValue(value) {}
  int GetType() const override { return object_type_NUMBER; }
  CObjectBase* Copy(CObjectBase* target = nullptr) const override;
  int32_t Get() const { return m_nValue; }
  void Set(int32_t value) { m_nValue = value; }

 private:
  int32_t m_nValue;
};

// A real kept as a 32-bit float, clamped to the float range. A real carried over from an
// existing file may keep its own decimal text, written in place of the float's when five
// decimals would change it (1e-7, 0.333333); setting a value drops that text.
class CRealObject : public CObjectBase {
 public:
  explicit CRealObject(double value = 0) { Set(value); }
  int GetType() const override { return object_type_REAL; }
  CObjectBase* Copy(CObjectBase* target = nullptr) const override;
  float Get() const { return m_fValue; }
  void Set(double value);
  // text: plain PDF real syntax (sign, digits, one point), checked by the caller.
  void SetOwnText(std::string text) { m_sText = std::move(text); }
  const std::string& OwnText() const { return m_sText; }

 private:
  float m_fValue = 0;
  std::string m_sText;
};

// A name of at most 127 bytes, cut at its first zero byte.
class CNameObject : public CObjectBase {
 public:
  explicit CNameObject(const char* value = nullptr) { Set(value); }
  int GetType() const override { return object_type_NAME; }
  CObjectBase* Copy(CObjectBase* target = nullptr) const override;
  const char* Get() const { return m_sValue.c_str(); }
  void Set(const char* value);
  // An existing file's name: every byte up to the first zero byte, however long.
  void SetWhole(const std::string& value);

 private:
  std::string m_sValue;
};

// A text string of at most 65535 bytes, cut at its first zero byte. With `unicode` the bytes
// are UTF-8 and are written as UTF-16BE; `light` selects the lighter escaping used for field
// appearance texts and scripts.
class CStringObject : public CObjectBase {
 public:
  CStringObject(const char* value = nullptr, bool unicode = false, bool light = false);
  int GetType() const override { return object_type_STRING; }
  CObjectBase* Copy(CObjectBase* target = nullptr) const override;
  void Set(const char* value, bool unicode = false, bool light = false);
  // An existing file's string: every byte up to the first zero byte, however many.
  void SetWhole(const std::string& value, bool unicode);
  const uint8_t* GetString() const { return reinterpret_cast<const uint8_t*>(m_sValue.c_str()); }
  size_t GetLength() const { return m_sValue.size(); }
  bool IsUnicode() const { return m_bUnicode; }
  bool IsLight() const { return m_bLight; }

 private:
  std::string m_sValue;
  bool m_bUnicode = false;
  bool m_bLight = false;
};

// A text string of UTF-8 text: its bytes as they are when each is printable ASCII, a tab or
// a line break (the same in PDFDocEncoding), else UTF-16BE with a byte-order mark.
CStringObject* NewTextString(const std::string& utf8, bool light = false);
// The same for the text of an existing file's string, kept whole.
CStringObject* NewWholeTextString(const std::string& utf8);

// Whether a string object keeps the bytes whole: it stops at a zero byte and keeps at most
// LIMIT_MAX_STRING_LEN bytes, so text that fails this is to be refused where it comes in.
bool StringKeepsWhole(const std::string& bytes);

// Arbitrary bytes (zero bytes allowed), at most 65535; written as hex.
class CBinaryObject : public CObjectBase {
 public:
  CBinaryObject(const uint8_t* value = nullptr, size_t length = 0) { Set(value, length); }
  int GetType() const override { return object_type_BINARY; }
  CObjectBase* Copy(CObjectBase* target = nullptr) const override;
  void Set(const uint8_t* value, size_t length);
  // An existing file's bytes, however many.
  void SetWhole(std::vector<uint8_t> value) { m_vValue = std::move(value); }
  const uint8_t* GetValue() const { return m_vValue.data(); }
  size_t GetLength() const { return m_vValue.size(); }

 private:
  std::vector<uint8_t> m_vValue;
};

// A reference to another object. A non-owning proxy points to an indirect object; an owning
// one (made by copying and by the XML reader) owns a placeholder of an existing file's object.
class CProxyObject : public CObjectBase {
 public:
  CProxyObject(CObjectBase* target, bool owns = false) : m_pObject(target), m_bOwns(owns) {}
  ~CProxyObject() override;
  int GetType() const override { return object_type_PROXY; }
  CObjectBase* Copy(CObjectBase* target = nullptr) const override;
  CObjectBase* Get() const { return m_pObject; }
  bool IsOwner() const { return m_bOwns; }
  // Hands the target over: the proxy no longer deletes it.
  void Disown() { m_bOwns = false; }

 private:
  CObjectBase* m_pObject;
  bool m_bOwns;
};

// Follows a reference to its target; other values are answered as they are.
CObjectBase* Resolve(CObjectBase* object);

class CArrayObject : public CObjectBase {
 public:
  CArrayObject() = default;
  ~CArrayObject() override;
  int GetType() const override { return object_type_ARRAY; }
  CObjectBase* Copy(CObjectBase* target = nullptr) const override;

  // A new array of four reals, for MediaBox, BBox and similar rectangles.
  static CArrayObject* CreateBox(double left, double bottom, double right, double top);

  // Takes ownership of a direct value (or stores a reference to an indirect one).
  void Add(CObjectBase* value, bool atEnd = true);
  // The same at the end, past the limit too: an existing file's element.
  void AddWhole(CObjectBase* value);
  void Add(int32_t value);
  void Add(float value);
  void Add(double value);
  void Add(const char* name);
  void Add(bool value);
  // Inserts before the first element that is `target` (references compared by their target),
  // or replaces it with `replace`. The value is deleted (unless indirect) when nothing matches.
  void Insert(CObjectBase* target, CObjectBase* value, bool replace = false);
  // The element, or null past the end; with `resolve` a reference answers its target.
  CObjectBase* Get(size_t index, bool resolve = true) const;
  // Takes the element out without deleting it; the caller owns what it gets (a reference
  // answers its target). Null past the end or for a reference without a target.
  CObjectBase* Remove(size_t index);
  // Deletes every element that is not indirect.
  void Clear();
  size_t GetCount() const { return m_arrList.size(); }
  // At the bound: Add and a non-replacing Insert store nothing more.
  bool IsFull() const { return m_arrList.size() >= LIMIT_MAX_ARRAY; }

 private:
  // Applies the null, parent and (when the array `grows`) limit rules; answers what may be
  // stored, or null.
  CObjectBase* Admit(CObjectBase* value, bool grows = true);

  std::vector<CObjectBase*> m_arrList;
};

// A dictionary with keys kept (and written) in ascending byte order, and optionally an
// attached stream with its filter bits.
class CDictObject : public CObjectBase {
 public:
  CDictObject() = default;
  // A stream dictionary: registers itself and a new indirect "Length" number in the section
  // and attaches an empty memory stream of 4096 bytes.
  explicit CDictObject(CXref* xref);
  ~CDictObject() override;
  int GetType() const override { return object_type_DICT; }
  CObjectBase* Copy(CObjectBase* target = nullptr) const override;

  // Write hooks of derived dictionaries; empty here.
  virtual void BeforeWrite() {}
  virtual void AfterWrite(CStream* stream) { (void)stream; }
  virtual void AfterStreamWrite() {}
  virtual int GetDictType() const { return dict_type_UNKNOWN; }
  // Called by the serialiser for a signature dictionary with the positions just before and
  // just after the value of "Contents" and of "ByteRange".
  virtual void RecordValueOffsets(const std::string& key, int64_t begin, int64_t end) {
    (void)key, (void)begin, (void)end;
  }

  void Add(const std::string& key, CObjectBase* value);
  // The same past the limit too: an existing file's entry.
  void AddWhole(const std::string& key, CObjectBase* value);
  void Add(const std::string& key, int32_t value);
  void Add(const std::string& key, float value);
  void Add(const std::string& key, double value);
  void Add(const std::string& key, const char* name);
  void Add(const std::string& key, bool value);
  // The value with references resolved; null when absent.
  CObjectBase* Get(const std::string& key) const;
  // The value as stored (a reference stays a reference); null when absent.
  CObjectBase* GetRaw(const std::string& key) const;
  // The key under which the object is stored (references compared by target), or null.
  const char* GetKey(const CObjectBase* object) const;
  void Remove(const std::string& key);
  size_t GetSize() const { return m_mList.size(); }
  const std::map<std::string, CObjectBase*>& GetEntries() const { return m_mList; }

  // Attaches a stream (owned), deleting an earlier one. A dictionary without "Length" first
  // registers itself (unless indirect) and a new indirect Length number in the section.
  void SetStream(CXref* xref, CStream* stream);
  CStream* GetStream() const { return m_pStream; }
  uint32_t GetFilter() const { return m_unFilter; }
  void SetFilter(uint32_t filter) { m_unFilter = filter; }

 private:
  // Stores a value the rules admitted, replacing the key's value.
  void Store(const std::string& key, CObjectBase* value);

  std::map<std::string, CObjectBase*> m_mList;
  CStream* m_pStream = nullptr;
  uint32_t m_unFilter = 0;
};

}  // namespace Scribo
