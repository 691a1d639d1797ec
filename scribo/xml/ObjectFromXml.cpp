#include "xml/ObjectFromXml.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include <tessel/DecimalNumber.h>

#include "objects/Objects.h"
#include "objects/Utils.h"

namespace Scribo {
namespace {

// Longest real text kept as it stands: a double's longest plain decimal.
constexpr size_t kMaxRealText = 400;

template <typename T>
bool ParseNumber(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  auto [last, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && last == end && !text.empty();
}

// Reals as plain decimals: from_chars would take "nan", "inf" and "infinity", which no
// PDF number can be.
bool ParseNumber(const std::string& text, double& value) {
  return NSLocaleFree::ReadDecimalNumber(text, &value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a name from its UTF-8 text: U+FF80..U+FFFF are the bytes 0x80..0xFF, "#XX"
// one escaped byte; any other character keeps its UTF-8 bytes.
std::string NameBytes(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '#' && i + 2 < utf8.size() && HexDigit(utf8[i + 1]) >= 0 &&
        HexDigit(utf8[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(utf8[i + 1]) * 16 + HexDigit(utf8[i + 2]));
      i += 2;
    } else if (c == 0xEF && i + 2 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xFE) == 0xBE) {
      // U+FF80..U+FFFF is EF BE 80..BF or EF BF 80..BF.
      const unsigned code = 0xF000 | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
                            (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
      if (code >= 0xFF80) {
        out += static_cast<char>(code & 0xFF);
        i += 2;
      } else {
        out += static_cast<char>(c);
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Sign, digits and at most one point: text that is PDF real syntax as it stands.
bool IsPlainDecimal(const std::string& text) {
  size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// A real whose own text must be kept: what Scribo writes for it (the float it stores, with
// five decimals) would change it.
CObjectBase* MakeReal(const std::string& text, double value) {
  auto* real = new CRealObject(value);
  const double written = UtilsRealAsWritten(UtilsWidenFloat(real->Get()));
  if (written != value && text.size() <= kMaxRealText && IsPlainDecimal(text))
    real->SetOwnText(text);
  return real;
}

// An existing file's value is kept whole: no count limit of the containers applies.
void AddToParent(CObjectBase* parent, const std::string& key, CObjectBase* value) {
  if (parent->GetType() == object_type_DICT) {
    static_cast<CDictObject*>(parent)->AddWhole(key, value);
  } else if (parent->GetType() == object_type_ARRAY) {
    static_cast<CArrayObject*>(parent)->AddWhole(value);
  } else {
    delete value;
  }
}

// An integer past 32 bits keeps its digits: a real that writes them as they stand.
CObjectBase* MakeWideInteger(const std::string& text, bool& ok) {
  double value = 0;
  const bool digits = IsPlainDecimal(text) && text.find('.') == std::string::npos;
  ok = digits && ParseNumber(text, value) && ok;
  auto* real = new CRealObject(value);
  if (digits) real->SetOwnText(text);
  return real;
}

// The scalar a "num" attribute makes for the type read so far; null for other types.
CObjectBase* MakeScalar(const std::string& type, const std::string& text, int32_t gen,
                        bool& ok) {
  if (type == "Bool") return new CBoolObject(text == "true");
  if (type == "Int") {
    int32_t value = 0;
    // -2147483648 too keeps its digits: the writer puts out -2147483647 for the number.
    if (!ParseNumber(text, value) || value == INT32_MIN) return MakeWideInteger(text, ok);
    return new CNumberObject(value);
  }
  if (type == "Real") {
    double value = 0;
    ok = ParseNumber(text, value) && ok;
    return MakeReal(text, value);
  }
  if (type == "String") {
    // A zero byte would end the string: the reader sends such strings as Binary.
    ok = text.find('\0') == std::string::npos && ok;
    return NewWholeTextString(text);
  }
  if (type == "Name" || type == "Cmd") {
    auto* name = new CNameObject();
    name->SetWhole(NameBytes(text));
    return name;
  }
  if (type == "Ref") {
    int32_t number = 0;
    // A reference no object can have would be written as a dangling, out-of-range one.
    if (!ParseNumber(text, number) || number < 0 || gen < 0 || gen > 65535) {
      ok = false;
      return nullptr;
    }
    auto* placeholder = new CObjectBase();
    placeholder->SetRef(static_cast<uint32_t>(number), static_cast<uint32_t>(gen));
    return new CProxyObject(placeholder, true);
  }
  return nullptr;
}

// The bytes of a Binary element: one child per byte, its text a signed decimal. A count
// the children do not match fails the text, and only the bytes given are kept.
CObjectBase* ReadBinary(XmlUtils::CXmlLiteReader& reader, int32_t count, bool& ok) {
  std::vector<uint8_t> bytes;
  const size_t limit = count > 0 ? static_cast<size_t>(count) : 0;
  const int depth = reader.GetDepth();
  if (!reader.IsEmptyNode()) {
    while (reader.ReadNextSiblingNode(depth)) {
      int value = 0;
      ok = ParseNumber(reader.GetText2A(), value) && ok;
      if (bytes.size() < limit) bytes.push_back(static_cast<uint8_t>(value));
    }
  }
  ok = bytes.size() == limit && ok;
  auto* binary = new CBinaryObject();
  binary->SetWhole(std::move(bytes));
  return binary;
}

bool ReadChildren(XmlUtils::CXmlLiteReader& reader, CObjectBase* container, int depth) {
  bool ok = true;
  if (reader.IsEmptyNode()) return ok;
  const int level = reader.GetDepth();
  while (reader.ReadNextSiblingNode(level)) ok = ReadValueFromXml(reader, container, depth + 1) && ok;
  return ok;
}

}  // namespace

bool ReadValueFromXml(XmlUtils::CXmlLiteReader& reader, CObjectBase* parent, int depth) {
  if (!parent || depth > kMaxXmlValueDepth) return false;
  std::string key = NameBytes(reader.GetNameA());
  std::string type;
  int32_t gen = 0;
  bool ok = true;
  if (reader.MoveToFirstAttribute()) {
    do {
      const std::string name = reader.GetNameA();
      const std::string text = reader.GetTextA();
      if (name == "type") {
        type = text;
      } else if (name == "key") {
        key = NameBytes(text);  // a key that is no XML name, on an "Entry" element
      } else if (name == "gen") {
        ok = ParseNumber(text, gen) && ok;
      } else if (name == "num") {
        // A Binary's count sits where the generation is kept.
        if (type == "Binary")
          ok = ParseNumber(text, gen) && ok;
        else if (CObjectBase* value = MakeScalar(type, text, gen, ok))
          AddToParent(parent, key, value);
      }
    } while (reader.MoveToNextAttribute());
    reader.MoveToElement();
  }
  if (type == "Array" || type == "Dict") {
    CObjectBase* container = type == "Array" ? static_cast<CObjectBase*>(new CArrayObject())
                                             : new CDictObject();
    ok = ReadChildren(reader, container, depth) && ok;
    AddToParent(parent, key, container);
  } else if (type == "Null") {
    AddToParent(parent, key, new CNullObject());
  } else if (type == "None") {
    AddToParent(parent, key, new CNameObject("None"));
  } else if (type == "Binary") {
    AddToParent(parent, key, ReadBinary(reader, gen, ok));
  }
  return ok;
}

bool ReadObjectFromXml(CObjectBase* object, const std::wstring& text) {
  XmlUtils::CXmlLiteReader reader;
  if (!object || !reader.FromString(text) || !reader.ReadNextNode()) return false;
  bool ok = true;
  uint32_t number = 0, generation = 0;
  if (reader.MoveToFirstAttribute()) {
    do {
      const std::string name = reader.GetNameA();
      if (name == "num") ok = ParseNumber(reader.GetTextA(), number) && ok;
      if (name == "gen") ok = ParseNumber(reader.GetTextA(), generation) && ok;
    } while (reader.MoveToNextAttribute());
    reader.MoveToElement();
  }
  if (number != 0) object->SetRef(number, generation);
  return ReadChildren(reader, object, 0) && ok;
}

CObjectBase* NewContainerOfXml(const std::wstring& text) {
  XmlUtils::CXmlLiteReader reader;
  if (!reader.FromString(text) || !reader.ReadNextNode() || !reader.MoveToFirstAttribute())
    return nullptr;
  do {
    if (reader.GetNameA() != "type") continue;
    const std::string type = reader.GetTextA();
    if (type == "Dict") return new CDictObject();
    if (type == "Array") return new CArrayObject();
    return nullptr;
  } while (reader.MoveToNextAttribute());
  return nullptr;
}

}  // namespace Scribo
