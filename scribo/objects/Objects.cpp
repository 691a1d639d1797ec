/*
 * Implements the values a PDF is built from and the ownership rules that join them into trees.
 * Arrays and dictionaries take over a direct value and free it later, while an indirect one is
 * wrapped in a proxy that only refers to it. A value is checked before it is stored: null, a value
 * that already has a parent, and one that would end up owning itself are refused. Copy works down
 * the tree and can reuse a target of the same kind.
 */
#include "Objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Stream.h"
#include "Utils.h"
#include "Xref.h"

namespace Scribo {
namespace {

constexpr size_t kStreamInitialSize = 4096;

// The type tag is compared before the cast. On a mismatch the target is left untouched with the
// caller, and the Copy methods make a new object instead.
template <typename T>
T* SameKindOrNull(CObjectBase* target, int type) {
  return target && target->GetType() == type ? static_cast<T*>(target) : nullptr;
}

// Whether `container` is `value` or lies below it among the values it owns. Walked without
// recursion, so a deep value cannot exhaust the stack.
bool Holds(const CObjectBase* value, const CObjectBase* container) {
  // Each round takes one value off and puts its children on. For a dictionary holding an array of
  // two numbers the list holds 1, 1 and then 2 entries before it drains.
  std::vector<const CObjectBase*> pending{value};
  while (!pending.empty()) {
    const CObjectBase* next = pending.back();
    pending.pop_back();
    if (next == container) return true;
    switch (next->GetType()) {
      case object_type_ARRAY: {
        const auto* array = static_cast<const CArrayObject*>(next);
        // Proxies are fetched unresolved, so that the case below can see whether they own their
        // target.
        for (size_t i = 0; i < array->GetCount(); ++i) pending.push_back(array->Get(i, false));
        break;
      }
      case object_type_DICT:
        for (const auto& entry : static_cast<const CDictObject*>(next)->GetEntries())
          pending.push_back(entry.second);
        break;
      case object_type_PROXY: {
        const auto* proxy = static_cast<const CProxyObject*>(next);
        // References that own nothing are not followed: they may form loops, as between a page and
        // its parent, and the walk would never end.
        if (proxy->IsOwner() && proxy->Get()) pending.push_back(proxy->Get());
        break;
      }
      default:
        break;
    }
  }
  return false;
}

// A value the container may take at all: a container never stores itself or anything that
// holds it, which would make it own itself. An indirect value is stored as a reference that
// owns nothing, so it needs no walk.
bool Storable(const CObjectBase* container, const CObjectBase* value) {
  // A parented value already has an owner; a second container would free it twice.
  if (!value || value->IsParented()) return false;
  if (value->IsIndirect()) return true;
  const int type = value->GetType();
  // Only these kinds can own other values, so numbers, names and strings skip the walk.
  const bool holder = type == object_type_ARRAY || type == object_type_DICT || type == object_type_PROXY;
  return !holder || !Holds(value, container);
}

}  // namespace

// Frees a value its container owns. Indirect objects are left alone because other references may
// still point to them.
void DeleteUnlessIndirect(CObjectBase* object) {
  if (object && !object->IsIndirect()) delete object;
}

// Follows one level only. A proxy without a target gives null, the same as a null argument.
CObjectBase* Resolve(CObjectBase* object) {
  if (object && object->GetType() == object_type_PROXY)
    return static_cast<CProxyObject*>(object)->Get();
  return object;
}

CObjectBase* CObjectBase::Copy(CObjectBase* target) const {
  if (target) return target;
  return new CObjectBase();
}

CObjectBase* CNullObject::Copy(CObjectBase* target) const {
  return target ? target : new CNullObject();
}

CObjectBase* CBoolObject::Copy(CObjectBase* target) const {
  if (auto* same = SameKindOrNull<CBoolObject>(target, object_type_BOOLEAN)) {
    same->Set(m_bValue);
    return same;
  }
  return new CBoolObject(m_bValue);
}

CObjectBase* CNumberObject::Copy(CObjectBase* target) const {
  if (auto* same = SameKindOrNull<CNumberObject>(target, object_type_NUMBER)) {
    same->Set(m_nValue);
    return same;
  }
  return new CNumberObject(m_nValue);
}

void CRealObject::Set(double value) {
  // This must come first: comparisons with NaN are false, so it would slip through both limits
  // below.
  if (std::isnan(value)) value = 0;
  if (value > LIMIT_MAX_REAL) value = LIMIT_MAX_REAL;
  if (value < -LIMIT_MAX_REAL) value = -LIMIT_MAX_REAL;
  m_fValue = static_cast<float>(value);
  m_sText.clear();
}

CObjectBase* CRealObject::Copy(CObjectBase* target) const {
  auto* copy = SameKindOrNull<CRealObject>(target, object_type_REAL);
  if (copy)
    copy->Set(m_fValue);
  else
    copy = new CRealObject(m_fValue);
  // Set clears the text, so it is put back after the value.
  copy->SetOwnText(m_sText);
  return copy;
}

void CNameObject::Set(const char* value) {
  // A longer name is cut at LIMIT_MAX_NAME_LEN; SetWhole has no such limit.
  m_sValue.assign(value ? value : "", UtilsStrLen(value, LIMIT_MAX_NAME_LEN));
}

void CNameObject::SetWhole(const std::string& value) {
  // Without a zero byte find gives npos and the whole value is kept; "ab", a zero byte and "cd"
  // leave "ab".
  m_sValue = value.substr(0, value.find('\0'));
}

CObjectBase* CNameObject::Copy(CObjectBase* target) const {
  auto* copy = SameKindOrNull<CNameObject>(target, object_type_NAME);
  if (!copy) copy = new CNameObject();
  // Set would shorten a name that was stored whole.
  copy->SetWhole(m_sValue);
  return copy;
}

CStringObject::CStringObject(const char* value, bool unicode, bool light) {
  Set(value, unicode, light);
}

namespace {

// Text whose bytes read the same in PDFDocEncoding as in UTF-8.
bool PlainText(const std::string& utf8) {
  return std::all_of(utf8.begin(), utf8.end(), [](char c) {
    // The cast matters where char is signed, as bytes from 0x80 up would be negative. An "é" is C3
    // A9 in UTF-8, so it fails the test and its string is marked Unicode.
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
  });
}

}  // namespace

// Goes through Set, so text beyond LIMIT_MAX_STRING_LEN is cut; NewWholeTextString keeps it.
CStringObject* NewTextString(const std::string& utf8, bool light) {
  return new CStringObject(utf8.c_str(), !PlainText(utf8), light);
}

CStringObject* NewWholeTextString(const std::string& utf8) {
  auto* string = new CStringObject();
  string->SetWhole(utf8, !PlainText(utf8));
  return string;
}

// Tells beforehand whether Set would keep every byte, as it cuts at the limit and at the first
// zero byte.
bool StringKeepsWhole(const std::string& bytes) {
  return bytes.size() <= LIMIT_MAX_STRING_LEN && bytes.find('\0') == std::string::npos;
}

void CStringObject::Set(const char* value, bool unicode, bool light) {
  m_sValue.assign(value ? value : "", UtilsStrLen(value, LIMIT_MAX_STRING_LEN));
  m_bUnicode = unicode;
  m_bLight = light;
}

void CStringObject::SetWhole(const std::string& value, bool unicode) {
  m_sValue = value.substr(0, value.find('\0'));
  m_bUnicode = unicode;
  m_bLight = false;
}

CObjectBase* CStringObject::Copy(CObjectBase* target) const {
  auto* copy = SameKindOrNull<CStringObject>(target, object_type_STRING);
  if (!copy) copy = new CStringObject();
  copy->SetWhole(m_sValue, m_bUnicode);
  // SetWhole resets the light flag, so it is copied afterwards.
  copy->m_bLight = m_bLight;
  return copy;
}

void CBinaryObject::Set(const uint8_t* value, size_t length) {
  m_vValue.clear();
  if (!value || length == 0) return;
  // Zero bytes are kept here, and only the length is limited.
  m_vValue.assign(value, value + std::min(length, LIMIT_MAX_STRING_LEN));
}

CObjectBase* CBinaryObject::Copy(CObjectBase* target) const {
  auto* copy = SameKindOrNull<CBinaryObject>(target, object_type_BINARY);
  if (!copy) copy = new CBinaryObject();
  copy->SetWhole(m_vValue);
  return copy;
}

CProxyObject::~CProxyObject() {
  // Even an owned target stays alive if it has become indirect.
  if (m_bOwns) DeleteUnlessIndirect(m_pObject);
}

CObjectBase* CProxyObject::Copy(CObjectBase* target) const {
  const uint32_t id = m_pObject ? m_pObject->GetObjId() : 0;
  const uint32_t gen = m_pObject ? m_pObject->GetGenNo() : 0;
  if (auto* same = SameKindOrNull<CProxyObject>(target, object_type_PROXY)) {
    if (same->Get()) {
      same->Get()->SetRef(id, gen);
      return same;
    }
  }
  // The copy carries only the object and generation numbers, on a placeholder the new proxy owns.
  // The real target is neither copied nor shared, and a proxy without a target gives 0 and 0.
  auto* placeholder = new CObjectBase();
  placeholder->SetRef(id, gen);
  return new CProxyObject(placeholder, true);
}

CArrayObject::~CArrayObject() {
  Clear();
}

CArrayObject* CArrayObject::CreateBox(double left, double bottom, double right, double top) {
  auto* box = new CArrayObject();
  box->Add(left);
  box->Add(bottom);
  box->Add(right);
  box->Add(top);
  return box;
}

// The gate for each new element. Null means nothing was stored, but for two reasons: an unsuitable
// value is left with the caller, while one refused by a full array is freed here if it is direct.
// Otherwise the result is what goes into the list, which for an indirect value is a new proxy.
CObjectBase* CArrayObject::Admit(CObjectBase* value, bool grows) {
  if (!Storable(this, value)) return nullptr;
  if (grows && IsFull()) {
    DeleteUnlessIndirect(value);
    return nullptr;
  }
  if (value->IsIndirect()) value = new CProxyObject(value);
  // For an indirect value this marks the proxy, not the object, so other containers can refer to
  // the same object.
  value->SetParented();
  return value;
}

void CArrayObject::Add(CObjectBase* value, bool atEnd) {
  CObjectBase* stored = Admit(value);
  if (!stored) return;
  if (atEnd)
    m_arrList.push_back(stored);
  else
    m_arrList.insert(m_arrList.begin(), stored);
}

// Skips the size limit, so that Copy can reproduce a list of any length.
void CArrayObject::AddWhole(CObjectBase* value) {
  if (CObjectBase* stored = Admit(value, false)) m_arrList.push_back(stored);
}

void CArrayObject::Add(int32_t value) {
  Add(new CNumberObject(value));
}
void CArrayObject::Add(float value) {
  Add(new CRealObject(value));
}
void CArrayObject::Add(double value) {
  Add(new CRealObject(value));
}
void CArrayObject::Add(const char* name) {
  Add(new CNameObject(name));
}
void CArrayObject::Add(bool value) {
  Add(new CBoolObject(value));
}

void CArrayObject::Insert(CObjectBase* target, CObjectBase* value, bool replace) {
  // Replacing keeps the count, so a full array still takes the new element.
  CObjectBase* stored = Admit(value, !replace);
  if (!stored) return;
  for (auto it = m_arrList.begin(); it != m_arrList.end(); ++it) {
    // The target may be given as the stored element itself or as the object a proxy refers to. The
    // first match is used.
    if (*it != target && Resolve(*it) != target) continue;
    if (replace) {
      DeleteUnlessIndirect(*it);
      *it = stored;
    } else {
      // Inserting ends the use of the iterator, so the method returns straight after.
      m_arrList.insert(it, stored);
    }
    return;
  }
  // Nothing matched: the value was admitted (and may be a new proxy), so drop what was made.
  if (stored != value) delete stored;
  DeleteUnlessIndirect(value);
}

CObjectBase* CArrayObject::Get(size_t index, bool resolve) const {
  if (index >= m_arrList.size()) return nullptr;
  return resolve ? Resolve(m_arrList[index]) : m_arrList[index];
}

// Takes the element out without freeing it. For a proxy the caller gets the target, and only the
// proxy is deleted.
CObjectBase* CArrayObject::Remove(size_t index) {
  if (index >= m_arrList.size()) return nullptr;
  CObjectBase* element = m_arrList[index];
  if (element->GetType() == object_type_PROXY) {
    auto* proxy = static_cast<CProxyObject*>(element);
    CObjectBase* target = proxy->Get();
    // The element stays in the list, so a null result does not prove that the index was out of
    // range.
    if (!target) return nullptr;
    m_arrList.erase(m_arrList.begin() + index);
    // An owning proxy hands its target over to the caller.
    proxy->Disown();
    delete proxy;
    return target;
  }
  m_arrList.erase(m_arrList.begin() + index);
  return element;
}

void CArrayObject::Clear() {
  for (CObjectBase* element : m_arrList) DeleteUnlessIndirect(element);
  m_arrList.clear();
}

CObjectBase* CArrayObject::Copy(CObjectBase* target) const {
  // Into itself: the copies would be appended to the list being walked.
  if (target == this) return target;
  // Copies are appended to a given array, whose own elements stay: two elements copied into an
  // array of three make five.
  auto* array = SameKindOrNull<CArrayObject>(target, object_type_ARRAY);
  if (!array) array = new CArrayObject();
  for (CObjectBase* element : m_arrList) array->AddWhole(element->Copy());
  return array;
}

CDictObject::CDictObject(CXref* xref) {
  // Without an xref this is a plain dictionary, and no stream is made here.
  if (!xref) return;
  const CXrefRegistration registration(xref, this);
  auto* length = new CNumberObject(0);
  // A number the xref did not accept is still owned here and has to be freed.
  if (xref->Add(length))
    Add("Length", length);
  else
    delete length;
  m_pStream = new CMemoryStream(kStreamInitialSize);
}

CDictObject::~CDictObject() {
  for (auto& entry : m_mList) DeleteUnlessIndirect(entry.second);
  delete m_pStream;
}

// The caller gives up a direct value here unless it is unsuitable. A full dictionary frees it.
void CDictObject::Add(const std::string& key, CObjectBase* value) {
  if (!Storable(this, value)) return;
  if (m_mList.size() >= LIMIT_MAX_DICT_ELEMENT) {
    DeleteUnlessIndirect(value);
    return;
  }
  Store(key, value);
}

void CDictObject::AddWhole(const std::string& key, CObjectBase* value) {
  if (Storable(this, value)) Store(key, value);
}

void CDictObject::Store(const std::string& key, CObjectBase* value) {
  // emplace leaves an existing key as it is, so the old value is removed first. It cannot be the
  // new one, since a stored value is parented and was refused earlier.
  Remove(key);
  if (value->IsIndirect()) value = new CProxyObject(value);
  value->SetParented();
  m_mList.emplace(key, value);
}

void CDictObject::Add(const std::string& key, int32_t value) {
  Add(key, new CNumberObject(value));
}
void CDictObject::Add(const std::string& key, float value) {
  Add(key, new CRealObject(value));
}
void CDictObject::Add(const std::string& key, double value) {
  Add(key, new CRealObject(value));
}
void CDictObject::Add(const std::string& key, const char* name) {
  Add(key, new CNameObject(name));
}
void CDictObject::Add(const std::string& key, bool value) {
  Add(key, new CBoolObject(value));
}

CObjectBase* CDictObject::Get(const std::string& key) const {
  return Resolve(GetRaw(key));
}

CObjectBase* CDictObject::GetRaw(const std::string& key) const {
  auto it = m_mList.find(key);
  return it == m_mList.end() ? nullptr : it->second;
}

// Searches all entries in key order, by stored value or by proxy target. The pointer belongs to
// the entry and is valid only while that entry stays.
const char* CDictObject::GetKey(const CObjectBase* object) const {
  for (const auto& entry : m_mList) {
    if (entry.second == object || Resolve(entry.second) == object) return entry.first.c_str();
  }
  return nullptr;
}

void CDictObject::Remove(const std::string& key) {
  auto it = m_mList.find(key);
  if (it == m_mList.end()) return;
  DeleteUnlessIndirect(it->second);
  m_mList.erase(it);
}

// Takes ownership of the stream and frees the previous one first, so the stream passed in must not
// be the one already held.
void CDictObject::SetStream(CXref* xref, CStream* stream) {
  delete m_pStream;
  m_pStream = stream;
  // An existing Length is kept, even one that is a proxy without a target, because the raw entry
  // is looked up.
  if (GetRaw("Length") || !xref) return;
  if (!IsIndirect()) xref->Add(this);
  auto* length = new CNumberObject(0);
  if (xref->Add(length))
    Add("Length", length);
  else
    delete length;
}

CObjectBase* CDictObject::Copy(CObjectBase* target) const {
  // Into itself: each copy would replace, and free, the value being walked.
  if (target == this) return target;
  // Entries of a given dictionary survive unless a copied key replaces them. The stream is not
  // copied.
  auto* dict = SameKindOrNull<CDictObject>(target, object_type_DICT);
  if (!dict) dict = new CDictObject();
  for (const auto& entry : m_mList) dict->AddWhole(entry.first, entry.second->Copy());
  return dict;
}

}  // namespace Scribo
