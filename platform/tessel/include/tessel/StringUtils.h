// Text builders for XML, SVG, JSON and script texts, and in-place replacement.
//
// CStringBuilder builds wide text, CStringBuilderA narrow (UTF-8) text, with the same
// operations. Numbers are written in the C locale whatever the process locale, so files and
// scripts read the same everywhere. A builder belongs to one thread at a time. Nothing fails.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace NSStringUtils {

// Replaces every occurrence of `from` in `text` by `to`, left to right, without overlaps; text
// that a replacement inserts is not searched again. An empty `from` changes nothing. Time and
// memory are linear in the lengths of the texts, whatever they hold. Every replacement of
// all occurrences in the project goes through these two.
void string_replace(std::wstring& text, const std::wstring& from, const std::wstring& to);
void string_replaceA(std::string& text, const std::string& from, const std::string& to);

// XML escaping as the builders write it, the one escaping of the project's XML writers:
// & < > " ' become entities; CR becomes "&#13;", since a reader would turn it into LF; the
// characters XML 1.0 cannot carry at all (controls other than TAB, LF and CR; U+FFFE,
// U+FFFF; lone surrogates) are dropped. The Attribute forms also write TAB and LF as
// "&#9;" and "&#10;", which a reader would turn into spaces in an attribute.
std::wstring EncodeXmlString(const std::wstring& text);
std::string EncodeXmlStringA(const std::string& utf8);
std::wstring EncodeXmlAttribute(const std::wstring& text);
std::string EncodeXmlAttributeA(const std::string& utf8);

// The builder over one character type; use CStringBuilder (wide) or CStringBuilderA (narrow).
template <typename Char>
class CStringBuilderBase {
 public:
  using String = std::basic_string<Char>;

  CStringBuilderBase();
  ~CStringBuilderBase();
  CStringBuilderBase(const CStringBuilderBase&) = delete;
  CStringBuilderBase& operator=(const CStringBuilderBase&) = delete;

  void WriteString(const Char* text, size_t length);
  void WriteString(const String& text);
  // Element text, escaped as EncodeXmlString; `length` -1: up to the closing zero.
  void WriteEncodeXmlString(const Char* text, int length = -1);
  void WriteEncodeXmlString(const String& text);
  void AddCharSafe(Char c);
  void AddCharNoCheck(Char c) { AddCharSafe(c); }
  void AddSpace() { AddCharSafe(Char(' ')); }
  void Write(const CStringBuilderBase& other);

  void AddInt(int value);
  void AddUInt(unsigned int value);
  void AddInt64(long long value);
  void AddSize(size_t value);
  // Shortest text that reads back as the same double; with `precision` >= 0, fixed notation
  // with that many decimals.
  void AddDouble(double value, int precision = -1);
  // value / 100 as a decimal number without trailing zeros: 50 -> "0.5", 100 -> "1".
  void AddIntDel100(int value);
  // "#rrggbb" from a 0x00BBGGRR colour.
  void WriteHexColor3(unsigned int bgr);

  // XML pieces: "<name" (and ">" unless attributes follow), ` name="value"` (escaped as
  // EncodeXmlAttribute), and the close: for an empty node "/>" (or ">" when !endNode),
  // else "</name>".
  void WriteNodeBegin(const String& name, bool withAttributes = false);
  void WriteAttribute(const String& name, const String& value);
  void WriteAttribute(const String& name, int value);
  void WriteNodeEnd(const String& name, bool emptyNode = false, bool endNode = true);

  // Whether the text ends with a space.
  bool IsSpace() const;
  size_t GetCurSize() const;
  // Cuts the text to `size` characters (no effect when longer than the text).
  void SetCurSize(size_t size);
  String GetData() const;
  // The text so far, zero-terminated; valid until the next change.
  const Char* GetBuffer() const;
  void Clear();
  void ClearNoAttack() { Clear(); }

 private:
  class _Private;
  std::unique_ptr<_Private> m_internal;
};

extern template class CStringBuilderBase<wchar_t>;
extern template class CStringBuilderBase<char>;

class CStringBuilder : public CStringBuilderBase<wchar_t> {};
class CStringBuilderA : public CStringBuilderBase<char> {};

}  // namespace NSStringUtils
