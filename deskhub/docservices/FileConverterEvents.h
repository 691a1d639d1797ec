// How a converter thread reports: called once per finished conversion, on the
// converter's thread. Implemented by the view's private part.
#pragma once

#include <string>

class IKELFileConverterEvents {
 public:
  virtual ~IKELFileConverterEvents() = default;
  // The open (or comparison) result: 0, the converter's exit code, 0x80040303 when
  // the source could not be copied into the work folder, or 0x80040304 when a document
  // to compare could not be fetched from its address.
  virtual void OnConvertToEditorEnd(int& error) = 0;
  // The save result and the save password (empty from a simple conversion).
  virtual void OnConvertFromEditorEnd(int& error, const std::wstring& password) = 0;
};
