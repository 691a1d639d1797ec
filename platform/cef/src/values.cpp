/*
 * Keeps a list of typed slots, and a named message that carries such a list. Setters go through
 * Slot, which grows the list when needed and resets the slot before the new type and value are
 * written. Typed getters go through Find, which answers a slot only when the index is in range and
 * the stored type matches. Nothing converts between types, so an int read with GetDouble gives
 * 0.0, just as an index past the end does.
 */
#include <cef/cef_values.h>

#include <cef/cef_process_message.h>

CefRefPtr<CefListValue> CefListValue::Create() {
  return new CefListValue();
}

CefRefPtr<CefListValue> CefListValue::Copy() const {
  CefRefPtr<CefListValue> copy = Create();
  copy->items_ = items_;
  return copy;
}

bool CefListValue::SetSize(size_t size) {
  items_.resize(size);
  return true;
}

bool CefListValue::Clear() {
  items_.clear();
  return true;
}

bool CefListValue::Remove(size_t index) {
  if (index >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

CefValueType CefListValue::GetType(size_t index) const {
  return index < items_.size() ? items_[index].type : VTYPE_INVALID;
}

const CefListValue::Item* CefListValue::Find(size_t index, CefValueType type) const {
  return index < items_.size() && items_[index].type == type ? &items_[index] : nullptr;
}

// Wipes what the slot held, so no field of an earlier type survives; SetNull relies on this alone.
// Writing index 4 of an empty list leaves five slots. The reference holds only until the list is
// next resized or erased from.
CefListValue::Item& CefListValue::Slot(size_t index) {
  if (index >= items_.size()) items_.resize(index + 1);
  items_[index] = Item();
  return items_[index];
}

bool CefListValue::GetBool(size_t index) const {
  const Item* it = Find(index, VTYPE_BOOL);
  return it && it->b;
}

int CefListValue::GetInt(size_t index) const {
  const Item* it = Find(index, VTYPE_INT);
  return it ? it->i : 0;
}

double CefListValue::GetDouble(size_t index) const {
  const Item* it = Find(index, VTYPE_DOUBLE);
  return it ? it->d : 0.0;
}

CefString CefListValue::GetString(size_t index) const {
  const Item* it = Find(index, VTYPE_STRING);
  return it ? CefString(it->s) : CefString();
}

bool CefListValue::SetNull(size_t index) {
  Slot(index);
  return true;
}

bool CefListValue::SetBool(size_t index, bool value) {
  Item& it = Slot(index);
  it.type = VTYPE_BOOL;
  it.b = value;
  return true;
}

bool CefListValue::SetInt(size_t index, int value) {
  Item& it = Slot(index);
  it.type = VTYPE_INT;
  it.i = value;
  return true;
}

bool CefListValue::SetDouble(size_t index, double value) {
  Item& it = Slot(index);
  it.type = VTYPE_DOUBLE;
  it.d = value;
  return true;
}

bool CefListValue::SetString(size_t index, const CefString& value) {
  Item& it = Slot(index);
  it.type = VTYPE_STRING;
  it.s = value.ToWString();
  return true;
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  CefRefPtr<CefProcessMessage> message = new CefProcessMessage();
  message->name_ = name;
  return message;
}

// The list is copied as well, so setting slots in one message does not show in the other.
CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  CefRefPtr<CefProcessMessage> copy = Create(name_);
  copy->args_ = args_->Copy();
  return copy;
}
