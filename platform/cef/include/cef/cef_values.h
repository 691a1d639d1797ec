// List values: the typed lists that carry start-up properties and the arguments of
// process messages. Not thread-safe; a list belongs to one thread at a time.
#pragma once

#include <cef/cef_base.h>

#include <cstdint>

#include <cstring>

#include <algorithm>

#include <memory>
#include <vector>

enum cef_value_type_t {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
};
typedef cef_value_type_t CefValueType;

// Bytes as a counted value (certificates, serial numbers). Read-only once made.
class CefBinaryValue : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefBinaryValue> Create(const void* data, size_t size) {
    return new CefBinaryValue(data, size);
  }
  size_t GetSize() const { return bytes_.size(); }
  // Copies up to bufferSize bytes from dataOffset; answers how many were copied.
  size_t GetData(void* buffer, size_t bufferSize, size_t dataOffset) const {
    if (!buffer || dataOffset >= bytes_.size()) return 0;
    const size_t n = std::min(bufferSize, bytes_.size() - dataOffset);
    std::memcpy(buffer, bytes_.data() + dataOffset, n);
    return n;
  }

 private:
  CefBinaryValue(const void* data, size_t size)
      : bytes_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? size : 0)) {}
  std::vector<uint8_t> bytes_;
};

class CefListValue : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create();

  bool IsValid() const { return true; }
  CefRefPtr<CefListValue> Copy() const;
  // Growing fills with nulls; shrinking drops the tail.
  bool SetSize(size_t size);
  size_t GetSize() const { return items_.size(); }
  bool Clear();
  bool Remove(size_t index);
  CefValueType GetType(size_t index) const;

  // Getters answer the type's empty value for a missing index or another type.
  bool GetBool(size_t index) const;
  int GetInt(size_t index) const;
  double GetDouble(size_t index) const;
  CefString GetString(size_t index) const;

  // Setters grow the list as needed and answer true.
  bool SetNull(size_t index);
  bool SetBool(size_t index, bool value);
  bool SetInt(size_t index, int value);
  bool SetDouble(size_t index, double value);
  bool SetString(size_t index, const CefString& value);

 private:
  struct Item {
    CefValueType type = VTYPE_NULL;
    bool b = false;
    int i = 0;
    double d = 0;
    std::wstring s;
  };
  Item& Slot(size_t index);
  const Item* Find(size_t index, CefValueType type) const;

  std::vector<Item> items_;
};
