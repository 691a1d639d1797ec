/*
 * Converts CefString's text from UTF-8 on construction and back in ToString.
 */
#include <cef/cef_base.h>

#include <tessel/File.h>

CefString::CefString(const std::string& utf8)
    : text_(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(utf8)) {}

std::string CefString::ToString() const {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text_);
}
